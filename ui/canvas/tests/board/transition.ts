// jsdom has no TransitionEvent: without it an event fired as one carries no property name.
if (!('TransitionEvent' in window)) {
  class TransitionEvent extends Event {
    readonly propertyName: string;
    constructor(type: string, init: TransitionEventInit = {}) {
      super(type, init);
      this.propertyName = init.propertyName ?? '';
    }
  }
  Object.defineProperty(window, 'TransitionEvent', { value: TransitionEvent, configurable: true });
}

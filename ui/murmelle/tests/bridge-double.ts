// The suite's bridge double, as this page's tests import it.
export * from '@belmorix/testing/double';

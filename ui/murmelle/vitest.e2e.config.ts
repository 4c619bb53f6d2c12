// The shell kit's browser-test settings: one application and one browser at a time.
export { default } from '../testing/vitest.e2e.config';

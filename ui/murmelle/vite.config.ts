import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'jsdom',
    // jsdom renders slowly on a loaded two-core machine; no test here measures time.
    testTimeout: 15000,
    include: ['tests/**/*.test.tsx', 'tests/**/*.test.ts'],
    exclude: ['tests/**/*.e2e.test.ts'],
  },
});

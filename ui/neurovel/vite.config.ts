import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'jsdom',
    // The browser's pages render a hundred rows at a time in jsdom, which on a loaded two-core
    // machine takes longer than the default 5 s; no test here measures time.
    testTimeout: 15000,
    include: ['tests/**/*.test.tsx', 'tests/**/*.test.ts'],
    exclude: ['tests/**/*.e2e.test.ts'],
  },
});

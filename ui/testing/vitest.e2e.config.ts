import { defineConfig } from 'vitest/config';

// One application and one browser at a time: the e2e files share nothing, but each starts both.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/**/*.e2e.test.ts'],
    fileParallelism: false,
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});

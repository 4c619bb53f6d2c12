import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/**/*.test.ts'],
    exclude: ['tests/**/*.e2e.test.ts'],
    testTimeout: 30000,
    expect: { poll: { timeout: 10000 } },
  },
});

// Lint of the page script's sources and tests (flat config).
import js from '@eslint/js';
import globals from 'globals';

export default [
    js.configs.recommended,
    {
        files: ['src/**/*.js'],
        languageOptions: {
            ecmaVersion: 2022,
            sourceType: 'module',
            globals: { ...globals.browser }
        },
        rules: {
            'no-restricted-globals': ['error', 'fetch', 'XMLHttpRequest', 'WebSocket', 'eval'],
            'no-restricted-properties': ['error',
                { object: 'navigator', property: 'sendBeacon' },
                { object: 'window', property: 'fetch' }],
            'no-eval': 'error',
            'no-implied-eval': 'error',
            'no-new-func': 'error',
            'no-throw-literal': 'error',
            'prefer-const': 'error',
            eqeqeq: 'error'
        }
    },
    {
        files: ['test/**/*.js', 'testing/**/*.js', 'testing/**/*.mjs', 'build.mjs', 'eslint.config.js'],
        languageOptions: {
            ecmaVersion: 2022,
            sourceType: 'module',
            globals: { ...globals.node }
        }
    }
];

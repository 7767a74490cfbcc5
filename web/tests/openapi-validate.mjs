// Validates an OpenAPI document against the official OpenAPI JSON schema of its version
// (offline: the schemas ship inside the validator package). Usage: node openapi-validate.mjs FILE
import { Validator } from '@seriousme/openapi-schema-validator';

const file = process.argv[2];
if (!file) {
    console.error('usage: openapi-validate.mjs FILE');
    process.exit(2);
}
const validator = new Validator();
const result = await validator.validate(file);
if (!result.valid) {
    console.error(`${file}: not a valid OpenAPI ${validator.version} document`);
    console.error(JSON.stringify(result.errors, null, 2));
    process.exit(1);
}
// Every reference must resolve too: the validator follows them all.
const resolved = validator.resolveRefs();
if (!resolved || typeof resolved !== 'object') {
    console.error(`${file}: references do not resolve`);
    process.exit(1);
}
console.log(`${file}: valid OpenAPI ${validator.version}`);

// Failure inside the page is an answer, never an exception: every public function runs under
// this guard, which turns a throw or a rejected promise into one PageScriptError line.
import { reasonOf } from './answers.js';

// A promise that never settles: what a failed function returns when its caller chains .then
// on it and would otherwise answer a data kind with an error object.
function never() {
    return new Promise(() => {});
}

export function guarded(answers, name, fn, { promise = false } = {}) {
    return function guardedCall(...args) {
        const fail = (failure) => {
            try {
                answers.error(name, reasonOf(failure));
            } catch {
                // the console itself is gone: nothing left to tell
            }
        };
        let result;
        try {
            result = fn.apply(this, args);
        } catch (failure) {
            fail(failure);
            return promise ? never() : undefined;
        }
        if (result && typeof result.then === 'function') {
            return result.then((value) => value, (failure) => {
                fail(failure);
                return never();
            });
        }
        return result;
    };
}

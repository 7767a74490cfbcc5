// Every answer is one console line: {"name":N,"result":R}. For the data kinds R is JSON text
// {"result":V}; the gateway cuts {"result": and the last brace off the object kinds, so V is
// written by JSON.stringify exactly as it comes.
export const PAGE_SCRIPT_ERROR = 'PageScriptError';

export function createAnswers(win) {
    function line(name, result) {
        win.console.log(JSON.stringify({ name, result }));
    }

    return {
        // A data answer: the value wrapped as {"result": value}, as text.
        answer(name, value) {
            line(name, JSON.stringify({ result: value }));
        },
        // SetConsoleMessage(name, text): the text is the result as it is.
        text(name, text) {
            line(String(name), text === undefined ? '' : String(text));
        },
        // A failure inside the page, never a data kind.
        error(functionName, reason) {
            line(PAGE_SCRIPT_ERROR, JSON.stringify({
                result: { function: String(functionName), reason: String(reason) }
            }));
        }
    };
}

// A readable reason from whatever was thrown or rejected: errors, WhatsApp's refusal objects
// (a status code and maybe a text), plain values.
export function reasonOf(failure) {
    if (failure instanceof Error)
        return failure.message || failure.name;
    if (failure && typeof failure === 'object') {
        const status = failure.status !== undefined ? failure.status : failure.code;
        const text = failure.message || failure.text || failure.reason;
        if (status !== undefined || text !== undefined)
            return 'refused by WhatsApp' + (status !== undefined ? ' (' + status + ')' : '') +
                (text !== undefined ? ': ' + text : '');
        try {
            return JSON.stringify(failure);
        } catch {
            return String(failure);
        }
    }
    return failure === undefined ? 'failed without a reason' : String(failure);
}

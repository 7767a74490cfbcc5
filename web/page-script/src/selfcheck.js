// What this page offers us: its version and which bindings were found. Written once after
// each injection, and whenever asked.
export function pageVersion(win, bindings) {
    if (bindings.has('Version'))
        return String(bindings.get('Version'));
    if (win.Debug && typeof win.Debug.VERSION === 'string')
        return win.Debug.VERSION;
    return '';
}

export function selfCheck(ctx) {
    const { win, bindings, answers } = ctx;
    const found = [];
    const missing = [];
    for (const name of bindings.names())
        (bindings.has(name) ? found : missing).push(name);
    const result = { version: pageVersion(win, bindings), found, missing };
    answers.answer('SelfCheck', result);
    return result;
}

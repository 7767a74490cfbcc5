// Puts the page script into a page: window.WAPI, the globals the gateway's script texts call,
// the window.Store view, the monitor; then reports what it found. A second run replaces the
// first: its monitor is stopped and its listeners removed first.
import { createAnswers } from './answers.js';
import { createBindings } from './bindings.js';
import { guarded } from './guard.js';
import { createMonitor } from './monitor.js';
import { selfCheck } from './selfcheck.js';
import { pairing } from './pairing.js';
import { installStoreView } from './store.js';
import { queries } from './api/queries.js';
import { chats } from './api/chats.js';
import { sending } from './api/sending.js';
import { groups } from './api/groups.js';
import { account } from './api/account.js';

// Functions whose callers chain .then on the result: a failure leaves their promise pending.
const CHAINED = ['isValidNumber'];

function disposePrevious(win) {
    const previous = win.WAPI;
    if (previous && typeof previous.dispose === 'function') {
        try {
            previous.dispose();
        } catch {
            // what is left of an earlier run cannot stop us
        }
    }
}

// startMonitor(intervalSeconds=5) assigns a global: it must exist as one, or a strict caller
// would fail on the assignment.
function declareIntervalSeconds(win) {
    if (!('intervalSeconds' in win))
        win.intervalSeconds = undefined;
}

export function install(window) {
    const win = window;
    disposePrevious(win);
    const answers = createAnswers(win);
    const bindings = createBindings(win);
    const ctx = { win, bindings, answers, reported: new Set(), monitor: null };
    const monitor = createMonitor(ctx);
    ctx.monitor = monitor;

    const functions = Object.assign({}, queries(ctx), chats(ctx), sending(ctx), groups(ctx),
        account(ctx), pairing(ctx), { selfCheck: () => selfCheck(ctx) });
    const { getMyNumber, ...inWapi } = functions;
    const wapi = {};
    for (const [name, fn] of Object.entries(inWapi))
        wapi[name] = guarded(answers, name, fn, { promise: CHAINED.includes(name) });
    Object.defineProperty(wapi, 'dispose', { value: () => monitor.dispose() });
    window.WAPI = wapi;

    win.getMyNumber = guarded(answers, 'getMyNumber', getMyNumber);
    win.startMonitor = guarded(answers, 'startMonitor', (seconds) => monitor.start(seconds));
    win.stopMonitor = guarded(answers, 'stopMonitor', () => monitor.stop());
    win.SetConsoleMessage = guarded(answers, 'SetConsoleMessage',
        (name, text) => answers.text(name, text));
    declareIntervalSeconds(win);
    installStoreView(win, bindings);

    guarded(answers, 'startMonitor', () => monitor.watch())();
    wapi.selfCheck();
    return wapi;
}

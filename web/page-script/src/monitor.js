// The monitor: what the page learns without being asked. New unread messages (while started),
// and always the connection (a lost login at once) and incoming calls.
import { serialized } from './ids.js';
import { modelsOf, myId } from './models.js';
import { chatJson, keyOf, unreadMessagesOf } from './serialize.js';
import { LOST_STATES, connectionOf } from './connection.js';
import { reasonOf } from './answers.js';

export const DEFAULT_INTERVAL_SECONDS = 5;

// Whether the page is with WhatsApp: false without a login or cut off, true once connected,
// null in between (opening, resuming), which changes nothing.
export function onlineOf(connection) {
    if (!connection.loggedIn)
        return false;
    if (connection.state === 'CONNECTED')
        return true;
    return LOST_STATES.includes(connection.state) ? false : null;
}

export function createMonitor(ctx) {
    const { bindings, answers, win } = ctx;
    let timer = null;
    let lastOnline = null;
    const watched = new Map(); // source name -> {target, event, fn}

    function reportFresh(evenIfNone) {
        const me = myId(bindings);
        const chats = [];
        for (const chat of modelsOf(bindings.get('Chat'))) {
            const fresh = unreadMessagesOf(chat).filter((m) => !ctx.reported.has(keyOf(m)._serialized));
            if (fresh.length === 0)
                continue;
            fresh.forEach((m) => ctx.reported.add(keyOf(m)._serialized));
            chats.push(chatJson(bindings, chat, fresh, me));
        }
        if (chats.length > 0 || evenIfNone)
            answers.answer('getUnreadMessages', chats);
    }

    // Failures of the monitor's own work are answers too, named after what failed.
    function safely(name, work) {
        return (...args) => {
            try {
                work(...args);
            } catch (failure) {
                answers.error(name, reasonOf(failure));
            }
        };
    }

    // Compares the connection with what was last seen; a change is one OnChangeConnect line.
    // The first look only sets the start: a script injected into a page that shows its QR code
    // (to ask for a pairing code) has lost nothing.
    function check() {
        const online = onlineOf(connectionOf(bindings));
        if (online === null || online === lastOnline)
            return;
        const first = lastOnline === null;
        lastOnline = online;
        if (!first)
            answers.answer('OnChangeConnect', online);
    }

    function onMessage(msg) {
        if (timer === null || !msg || keyOf(msg).fromMe || msg.isNewMsg === false)
            return;
        // The page counts the message unread right after adding it.
        win.setTimeout(safely('getUnreadMessages', () => reportFresh(false)), 0);
    }

    function onCall(call) {
        if (!call || call.outgoing || call.isOutgoing)
            return;
        answers.answer('GetIncomingCall', serialized(call.peerJid || call.from || call.id));
    }

    const SOURCES = [
        { name: 'Socket', event: 'change:state', fn: safely('OnChangeConnect', () => check()) },
        { name: 'Stream', event: 'change:mode', fn: safely('OnChangeConnect', () => check()) },
        { name: 'Msg', event: 'add', fn: safely('getUnreadMessages', onMessage) },
        { name: 'Call', event: 'add', fn: safely('GetIncomingCall', onCall) }
    ];

    // Listens to every source the page has by now; the page loads some of them late.
    function watch() {
        for (const source of SOURCES) {
            if (watched.has(source.name) || !bindings.has(source.name))
                continue;
            const target = bindings.get(source.name);
            if (typeof target.on !== 'function')
                continue;
            target.on(source.event, source.fn);
            watched.set(source.name, { target, event: source.event, fn: source.fn });
        }
        if (bindings.has('Socket') && bindings.has('MeUser'))
            check();
    }

    function tick() {
        watch();
        reportFresh(true);
    }

    function stop() {
        if (timer !== null)
            win.clearInterval(timer);
        timer = null;
        return true;
    }

    return {
        check: safely('OnChangeConnect', check),
        watch,
        start(intervalSeconds) {
            stop();
            const seconds = Number(intervalSeconds);
            const interval = seconds > 0 ? seconds : DEFAULT_INTERVAL_SECONDS;
            timer = win.setInterval(safely('getUnreadMessages', tick), interval * 1000);
            watch();
            reportFresh(false);
            return true;
        },
        stop,
        running: () => timer !== null,
        dispose() {
            stop();
            for (const { target, event, fn } of watched.values()) {
                if (typeof target.off === 'function')
                    target.off(event, fn);
            }
            watched.clear();
        }
    };
}

// Page logic of the offline WhatsApp Web stand-in (tests/support/PageSimulator).
//
// Logged out: shows a QR code in the first canvas of the page, renewed with a fresh random
// token, and sets fewer than four titles. The simulator's /control/scan "reads" it; the page
// then keeps the login in localStorage, becomes the app and sets four more titles, so the
// fourth title change always comes after the scan. Clearing localStorage and reloading (the
// gateway's logout script) logs it out again.
//
// Logged in, the page runs the emulated WhatsApp Web internals of internals.js, to which the
// gateway's page script binds. A pairing code the page asked for, typed on the phone
// (/control/pair), logs in like a scan.
//
// The page talks to the simulator server only: it polls /control/events for what the test
// pushes (scan, pairing, logout, unread messages, connection, calls) and reports what it does
// (titles, view, QR code, what reached the internals, and every console line) in order to
// /control/report.
'use strict';

(function () {
    var SESSION_KEY = 'rz-simulator-session';
    var APP_TITLES = ['WhatsApp (conectando)', 'WhatsApp (carregando conversas)',
                      '(1) WhatsApp', 'WhatsApp'];
    var TITLE_STEP_MS = 150;
    var LOGOUT_RELOAD_MS = 300;
    var PAGE_SCRIPT_GLOBALS = ['getMyNumber', 'startMonitor', 'stopMonitor', 'SetConsoleMessage'];

    var config = {qrRefreshMs: 20000, pollMs: 200, autoInject: false};
    var account = null;
    var qrTimer = null;
    var deferredInvokes = [];
    var deferredStoreEvents = []; // what the phone got while no one was logged in

    // ---- Reports to the server, in order: one batch in flight at a time ----
    var queue = [];
    var sending = false;

    function report(record) {
        queue.push(record);
        flush();
    }

    function post(body, keepalive) {
        return fetch('/control/report', {method: 'POST', body: body, keepalive: keepalive,
                                         headers: {'Content-Type': 'application/json'}});
    }

    function flush() {
        if (sending || queue.length === 0)
            return;
        var body = JSON.stringify(queue);
        queue = [];
        sending = true;
        // keepalive lets a small batch survive a reload (the logout does one). The browser
        // refuses a keepalive request while the keepalive bodies in flight (a previous batch
        // still counts) would pass 64 KiB; that refusal is no lost server: send it again
        // without keepalive. A failure of that one means the server is gone (the test is over).
        post(body, body.length < 60000)
            .catch(function () { return post(body, false); })
            .catch(function () {})
            .then(function () {
                sending = false;
                flush();
            });
    }

    window.addEventListener('pagehide', function () {
        if (queue.length)
            navigator.sendBeacon('/control/report', JSON.stringify(queue));
        queue = [];
    });

    // Every console line, as DevTools hands it to the gateway.
    var consoleLog = console.log.bind(console);
    console.log = function () {
        var line = Array.prototype.map.call(arguments, String).join(' ');
        report({type: 'console', line: line});
        consoleLog.apply(null, arguments);
    };

    function setTitle(title) {
        document.title = title;
        report({type: 'title', title: title});
    }

    function setView(view) {
        document.getElementById('login').hidden = view !== 'qr';
        document.getElementById('app').hidden = view === 'qr';
        report({type: 'view', view: view});
    }

    // ---- Logged out: the QR code ----
    function randomToken(bytes) {
        var data = new Uint8Array(bytes);
        crypto.getRandomValues(data);
        return btoa(String.fromCharCode.apply(null, data));
    }

    // Shaped like the real payload (reference, then keys) so the code has a realistic size.
    function newQrText() {
        return '2@' + randomToken(48) + ',' + randomToken(32) + ',' + randomToken(32) + ',' +
               randomToken(32);
    }

    function drawQr(canvas, text) {
        var qr = qrcode(0, 'L'); // 0: smallest version that holds the text
        qr.addData(text);
        qr.make();
        var quiet = 4;
        var count = qr.getModuleCount();
        var cell = Math.max(4, Math.ceil(264 / (count + 2 * quiet)));
        var size = (count + 2 * quiet) * cell;
        canvas.width = size;
        canvas.height = size;
        var ctx = canvas.getContext('2d');
        ctx.fillStyle = '#ffffff';
        ctx.fillRect(0, 0, size, size);
        ctx.fillStyle = '#122e31';
        for (var row = 0; row < count; row++) {
            for (var col = 0; col < count; col++) {
                if (qr.isDark(row, col))
                    ctx.fillRect((col + quiet) * cell, (row + quiet) * cell, cell, cell);
            }
        }
    }

    function renewQr() {
        var token = newQrText();
        drawQr(document.getElementById('qr'), token);
        // Measured exactly as the gateway's capture script reads it.
        var uri = document.getElementsByTagName('canvas')[0].toDataURL('image/png');
        report({type: 'qr', token: token, length: uri.length});
    }

    function showLogin() {
        var canvas = document.createElement('canvas');
        canvas.id = 'qr';
        document.getElementById('qr-box').appendChild(canvas);
        renewQr(); // reported before the view, so a page showing "qr" always has a code
        setView('qr');
        setTitle('WhatsApp Web');
        qrTimer = setInterval(renewQr, config.qrRefreshMs);
    }

    function onScan() {
        if (qrTimer === null)
            return; // not showing a code
        clearInterval(qrTimer);
        qrTimer = null;
        localStorage.setItem(SESSION_KEY, JSON.stringify({since: Date.now()}));
        var canvas = document.getElementById('qr');
        canvas.parentNode.removeChild(canvas);
        showApp();
    }

    // ---- Logged in: the app over the emulated internals ----
    var wa = window.createSimulatedWhatsApp(report, render);

    function render() {
        var me = wa.me();
        if (!me)
            return;
        document.getElementById('me').textContent = wa.Conn.pushname + ' (' + me._serialized + ')';
        document.getElementById('banner').hidden = window.require('WAWebSocketModel').Socket.state === 'CONNECTED';
        var list = document.getElementById('chats');
        list.textContent = '';
        wa.Chat.getModelsArray().forEach(function (chat) {
            var unread = Math.max(chat.unreadCount, 0);
            var row = document.createElement('div');
            row.className = unread ? 'chat unread' : 'chat';
            var contact = wa.Contact.get(chat.id);
            if (contact && contact.avatar) {
                var picture = document.createElement('img');
                picture.src = contact.avatar;
                picture.alt = '';
                row.appendChild(picture);
            }
            row.appendChild(document.createTextNode(
                (chat.name || chat.id._serialized) + (unread ? ' (' + unread + ')' : '')));
            list.appendChild(row);
        });
    }

    function injectPageScript() {
        var script = document.createElement('script');
        script.src = '/js.abr';
        script.onload = runDeferredInvokes;
        document.body.appendChild(script);
    }

    function runDeferredInvokes() {
        if (window.WAPI)
            deferredInvokes.splice(0).forEach(invoke);
    }

    // Spaced out so the browser reports every title change on its own.
    function showApp() {
        wa.logIn(account);
        wa.connected();
        deferredStoreEvents.splice(0).forEach(applyToPage);
        setView('loading');
        APP_TITLES.forEach(function (title, i) {
            setTimeout(function () {
                setTitle(title);
                if (i === APP_TITLES.length - 1) {
                    setView('app');
                    render();
                }
            }, (i + 1) * TITLE_STEP_MS);
        });
    }

    // ---- What the test pushes ----

    // Runs one page script function the way the gateway's script texts do; used by tests
    // that drive the page without DevTools (autoInject).
    function invoke(event) {
        if (!window.WAPI) { // injected by the page itself or over DevTools, later
            deferredInvokes.push(event);
            return;
        }
        var owner = window.WAPI;
        var fn = owner && owner[event.fn];
        if (typeof fn !== 'function' && PAGE_SCRIPT_GLOBALS.indexOf(event.fn) >= 0) {
            owner = window;
            fn = window[event.fn];
        }
        if (typeof fn !== 'function') {
            report({type: 'error', text: 'no page script function ' + event.fn});
            return;
        }
        var result = fn.apply(owner, event.args || []);
        if (event.answer && result && typeof result.then === 'function') {
            result.then(function (r) { window.SetConsoleMessage(event.answer, JSON.stringify(r)); });
        }
    }

    // The phone removed this device: the page notices, shows its QR screen, and starts anew.
    function phoneLogout() {
        if (wa.me())
            wa.unpair();
        setTimeout(function () {
            localStorage.clear();
            location.reload();
        }, LOGOUT_RELOAD_MS);
    }

    function handle(event) {
        switch (event.type) {
        case 'scan':
            onScan();
            break;
        case 'pair':
            if (event.code === wa.pairingCode())
                onScan();
            else
                report({type: 'error', text: 'pairing code ' + event.code + ' was not asked for'});
            break;
        case 'logout':
            phoneLogout();
            break;
        case 'reload':
            location.reload();
            break;
        case 'remove':
            wa.remove(event.entries);
            break;
        case 'invoke':
            invoke(event);
            break;
        default:
            if (wa.me())
                applyToPage(event);
            else
                deferredStoreEvents.push(event);
        }
    }

    function applyToPage(event) {
        switch (event.type) {
        case 'unread':
            wa.unread(event);
            break;
        case 'connection':
            wa.setConnected(event.connected);
            break;
        case 'call':
            wa.call(event.from);
            break;
        case 'account':
            Object.assign(wa.Conn, event.fields);
            render();
            break;
        }
    }

    function poll() {
        fetch('/control/events', {cache: 'no-store'})
            .then(function (r) { return r.json(); })
            .then(function (events) {
                runDeferredInvokes();
                events.forEach(function (event) {
                    try {
                        handle(event);
                    } catch (e) {
                        report({type: 'error', text: event.type + ': ' + e});
                    }
                });
            })
            .catch(function (e) { report({type: 'error', text: String(e)}); })
            .then(function () { setTimeout(poll, config.pollMs); });
    }

    function start() {
        Promise.all([fetch('/control/config').then(function (r) { return r.json(); }),
                     fetch('/account.json').then(function (r) { return r.json(); })])
            .then(function (results) {
                Object.assign(config, results[0]);
                account = results[1];
                wa.remove(config.removed || []);
                report({type: 'title', title: document.title}); // the browser's first title
                if (localStorage.getItem(SESSION_KEY))
                    showApp();
                else
                    showLogin();
                // The script works on the QR screen too (a pairing code is asked for there).
                if (config.autoInject)
                    injectPageScript();
                poll();
            })
            .catch(function (e) { report({type: 'error', text: String(e)}); });
    }

    start();
})();

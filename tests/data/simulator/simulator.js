// Page logic of the offline WhatsApp Web stand-in (tests/support/PageSimulator).
//
// Logged out: shows a QR code in the first canvas of the page, renewed with a fresh random
// token, and sets fewer than four titles. The simulator's /control/scan "reads" it; the page
// then keeps the login in localStorage, becomes the app and sets four more titles, so the
// fourth title change always comes after the scan. Clearing localStorage and reloading (the
// gateway's logout script) logs it out again.
//
// The page talks to the simulator server only: it polls /control/events for what the test
// pushes (scan, logout, unread messages, connection, calls) and reports what it does
// (titles, view, QR code, and the page script's WAPI calls and console answers) in order to
// /control/report.
'use strict';

(function () {
    var SESSION_KEY = 'rz-simulator-session';
    var APP_TITLES = ['WhatsApp (conectando)', 'WhatsApp (carregando conversas)',
                      '(1) WhatsApp', 'WhatsApp'];
    var TITLE_STEP_MS = 150;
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

    function flush() {
        if (sending || queue.length === 0)
            return;
        var body = JSON.stringify(queue);
        queue = [];
        sending = true;
        // keepalive lets a small batch survive a reload (the logout does one).
        fetch('/control/report', {method: 'POST', body: body, keepalive: body.length < 60000,
                                  headers: {'Content-Type': 'application/json'}})
            .catch(function () {}) // server gone: the test is over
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

    // The page script (js.abr) reports its calls and answers through this.
    window.Simulator = {report: report};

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

    // ---- Logged in: the app and its store ----
    function wid(id) {
        id = String(id).trim();
        return id.indexOf('@') < 0 ? id + '@c.us' : id;
    }

    function chatKind(id) {
        if (id.endsWith('@g.us'))
            return 'group';
        return id.endsWith('@broadcast') ? 'broadcast' : 'chat';
    }

    var messageSeq = 0;
    var LOADED_MESSAGES = 500; // per chat, see Chat.addMessage

    function newMessage(chatId, fields) {
        messageSeq += 1;
        var msg = {id: 'SIM' + Date.now().toString(16).toUpperCase() + messageSeq,
                   chatId: chatId, type: 'chat', body: '', fromMe: false,
                   t: Math.floor(Date.now() / 1000), ack: 1, unread: false, reported: false};
        Object.keys(fields).forEach(function (key) { msg[key] = fields[key]; });
        return msg;
    }

    // A small stand-in for WhatsApp Web's internal store, which the page script reads.
    function buildStore(data) {
        var listeners = {};
        var store = {
            on: function (event, fn) { (listeners[event] = listeners[event] || []).push(fn); },
            off: function (event, fn) {
                listeners[event] = (listeners[event] || []).filter(function (f) { return f !== fn; });
            },
            emit: function (event, value) {
                (listeners[event] || []).slice().forEach(function (fn) { fn(value); });
                render();
            },
            Conn: {me: data.me, pushname: data.pushname, status: data.status,
                   battery: data.battery, plugged: data.plugged, phone: data.phone,
                   connected: true, notOnWhatsApp: data.notOnWhatsApp || []},
            Contact: {models: data.contacts.map(function (c) { return Object.assign({}, c); })},
            Chat: {models: []}
        };
        store.Contact.get = function (id) {
            return store.Contact.models.find(function (c) { return c.id === id; });
        };
        store.Chat.get = function (id) {
            return store.Chat.models.find(function (c) { return c.id === id; });
        };
        // Finds a chat or opens a new one, as a first message does.
        store.Chat.find = function (id) {
            id = wid(id);
            var chat = store.Chat.get(id);
            if (!chat) {
                chat = {id: id, kind: chatKind(id), t: Math.floor(Date.now() / 1000),
                        messages: [], archive: false, pin: 0};
                store.Chat.models.push(chat);
            }
            return chat;
        };
        // WhatsApp Web keeps only the latest messages of a chat loaded, and so does the
        // stand-in: with the whole history every send walked all earlier ones, and a burst of
        // sends to one chat got slower with each message. Unread and unreported ones stay.
        store.Chat.addMessage = function (chat, msg) {
            chat.messages.push(msg);
            if (chat.messages.length < 2 * LOADED_MESSAGES)
                return;
            var cut = chat.messages.length - LOADED_MESSAGES;
            var kept = chat.messages.filter(function (m, i) {
                return i >= cut || m.unread || !m.reported;
            });
            chat.messages.length = 0;
            kept.forEach(function (m) { chat.messages.push(m); });
        };
        store.Chat.remove = function (id) {
            store.Chat.models = store.Chat.models.filter(function (c) { return c.id !== id; });
        };
        data.groups.forEach(function (g) {
            var chat = store.Chat.find(g.id);
            chat.name = g.subject;
            chat.groupMetadata = {id: g.id, owner: data.me, inviteCode: g.inviteCode,
                                  participants: g.participants.map(function (p) {
                                      return Object.assign({}, p);
                                  })};
        });
        data.messages.forEach(function (m) {
            var chat = store.Chat.find(m.chatId);
            chat.messages.push(newMessage(chat.id, m));
            chat.t = Math.max(chat.t, m.t);
        });
        return store;
    }

    function render() {
        var store = window.Store;
        if (!store)
            return;
        document.getElementById('me').textContent = store.Conn.pushname + ' (' + store.Conn.me + ')';
        document.getElementById('banner').hidden = store.Conn.connected;
        var list = document.getElementById('chats');
        list.textContent = '';
        store.Chat.models.forEach(function (chat) {
            var unread = chat.messages.filter(function (m) { return m.unread; }).length;
            var row = document.createElement('div');
            row.className = unread ? 'chat unread' : 'chat';
            row.textContent = (chat.name || chat.id) + (unread ? ' (' + unread + ')' : '');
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
        window.Store = buildStore(account);
        // The phone keeps a message unread until a page marks it seen.
        window.Store.on('seen', function (chat) {
            var ids = chat.messages.filter(function (m) { return !m.fromMe && !m.unread; })
                .map(function (m) { return m.id; });
            if (ids.length)
                report({type: 'seen', chatId: chat.id, ids: ids});
        });
        deferredStoreEvents.splice(0).forEach(function (event) {
            applyToStore(window.Store, event);
        });
        setView('loading');
        APP_TITLES.forEach(function (title, i) {
            setTimeout(function () {
                setTitle(title);
                if (i === APP_TITLES.length - 1) {
                    setView('app');
                    render();
                    if (config.autoInject)
                        injectPageScript();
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

    function handle(event) {
        switch (event.type) {
        case 'scan':
            onScan();
            break;
        case 'logout':
        case 'reload':
            if (event.type === 'logout')
                localStorage.clear(); // the phone ended the session
            location.reload();
            break;
        case 'invoke':
            invoke(event);
            break;
        default:
            if (window.Store)
                applyToStore(window.Store, event);
            else
                deferredStoreEvents.push(event);
        }
    }

    function applyToStore(store, event) {
        switch (event.type) {
        case 'unread':
            var chat = store.Chat.find(event.chatId);
            var fields = {body: event.body, unread: true, isNewMsg: true,
                          author: event.author || ''};
            if (event.id)
                fields.id = event.id; // the same message each time a page gets it
            var msg = newMessage(chat.id, fields);
            store.Chat.addMessage(chat, msg);
            chat.t = msg.t;
            store.emit('message', {chat: chat, msg: msg});
            break;
        case 'connection':
            store.Conn.connected = event.connected;
            store.emit('connection', event.connected);
            break;
        case 'call':
            store.emit('call', {from: wid(event.from)});
            break;
        case 'account':
            Object.assign(store.Conn, event.fields);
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
                report({type: 'title', title: document.title}); // the browser's first title
                if (localStorage.getItem(SESSION_KEY))
                    showApp();
                else
                    showLogin();
                poll();
            })
            .catch(function (e) { report({type: 'error', text: String(e)}); });
    }

    start();
})();

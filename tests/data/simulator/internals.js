// The WhatsApp Web internals the gateway's page script binds to, emulated for the offline
// simulator (tests/support/PageSimulator): the current page's module system (__d/require) with
// the modules the bindings name, the collections and models, the send and group actions, the
// connection state and the pairing-code request. What reaches an action is reported to the
// simulator server as a call record, named after the gateway operation it serves, so tests
// read back what arrived where WhatsApp would take it.
'use strict';

(function () {
    var ID_PATTERN = /^[0-9A-Za-z._-]{1,64}@(c\.us|g\.us|broadcast)$/;

    function Wid(text) {
        var parts = String(text).split('@');
        this.user = parts[0];
        this.server = parts[1];
        this._serialized = String(text);
    }
    Wid.prototype.toString = function () { return this._serialized; };
    Wid.prototype.isGroup = function () { return this.server === 'g.us'; };

    function createWid(text) {
        if (!ID_PATTERN.test(String(text)))
            throw new Error('invalid wid ' + text);
        return new Wid(text);
    }

    function idText(id) {
        return id && id._serialized !== undefined ? id._serialized : String(id);
    }

    // A Backbone-like collection of models with an id.
    function Collection() {
        this.models = [];
        this.listeners = {};
    }
    Collection.prototype.getModelsArray = function () { return this.models.slice(); };
    Collection.prototype.get = function (id) {
        var key = idText(id);
        return this.models.find(function (m) { return idText(m.id) === key; });
    };
    Collection.prototype.add = function (model) {
        this.models.push(model);
        this.trigger('add', model);
        return model;
    };
    Collection.prototype.remove = function (model) {
        this.models = this.models.filter(function (m) { return m !== model; });
        this.trigger('remove', model);
    };
    Collection.prototype.reset = function () { this.models = []; };
    Collection.prototype.on = function (event, fn) {
        (this.listeners[event] = this.listeners[event] || []).push(fn);
    };
    Collection.prototype.off = function (event, fn) {
        this.listeners[event] = (this.listeners[event] || []).filter(function (f) {
            return f !== fn;
        });
    };
    Collection.prototype.trigger = function (event, value) {
        (this.listeners[event] || []).slice().forEach(function (fn) { fn(value); });
    };

    function refused(status, text) {
        return Promise.reject({status: status, message: text});
    }

    window.createSimulatedWhatsApp = function (report, render) {
        var definitions = {};
        var removed = [];
        var state = {me: null, account: null, messageSeq: 0, pairing: null};

        // ---- The module system of the current page ----
        window.__d = function (name, deps, factory) {
            definitions[name] = {factory: factory, exports: undefined, ready: false};
        };
        window.require = function (name) {
            var def = definitions[name];
            if (!def || removed.indexOf(name) >= 0)
                throw new Error('Requiring unknown module "' + name + '"');
            if (!def.ready) {
                def.exports = def.factory();
                def.ready = true;
            }
            removed.forEach(function (entry) {
                var dot = entry.indexOf('.');
                if (dot > 0 && entry.slice(0, dot) === name)
                    delete def.exports[entry.slice(dot + 1)];
            });
            return def.exports;
        };

        function define(name, exports) {
            window.__d(name, [], function () { return exports; });
        }

        function call(name, args) {
            report({type: 'call', name: name, args: args});
        }

        // ---- Collections and models ----
        var Chat = new Collection();
        var Contact = new Collection();
        var Msg = new Collection();
        var GroupMetadata = new Collection();
        var ProfilePicThumb = new Collection();
        var Call = new Collection();
        var Socket = new Collection();
        Socket.state = 'UNPAIRED';
        var Stream = new Collection();
        Stream.mode = 'QR';
        var Conn = new Collection();

        function setSocket(socketState, mode) {
            Socket.state = socketState;
            Socket.trigger('change:state', socketState);
            if (mode && Stream.mode !== mode) {
                Stream.mode = mode;
                Stream.trigger('change:mode', mode);
            }
            render();
        }

        function now() {
            return Math.floor(Date.now() / 1000);
        }

        function chatKind(id) {
            if (id.endsWith('@g.us'))
                return 'group';
            return id.endsWith('@broadcast') ? 'broadcast' : 'chat';
        }

        function findOrCreateChat(id) {
            var chat = Chat.get(id);
            if (!chat) {
                chat = {id: createWid(id), kind: chatKind(id), isGroup: id.endsWith('@g.us'),
                        t: now(), unreadCount: 0, archive: false, pin: 0, msgs: new Collection()};
                var contact = Contact.get(id);
                chat.name = contact ? contact.name : '';
                Chat.add(chat);
            }
            return chat;
        }

        // WhatsApp Web keeps only the latest messages of a chat loaded; so does the stand-in,
        // or a burst of sends to one chat gets slower with each message.
        var LOADED_MESSAGES = 500;
        function addMessage(chat, msg) {
            chat.msgs.add(msg);
            chat.t = Math.max(chat.t, msg.t);
            if (chat.msgs.models.length >= 2 * LOADED_MESSAGES)
                chat.msgs.models.splice(0, chat.msgs.models.length - LOADED_MESSAGES -
                                           Math.max(chat.unreadCount, 0));
            Msg.models.push(msg);
            if (Msg.models.length >= 4 * LOADED_MESSAGES)
                Msg.models.splice(0, Msg.models.length - 2 * LOADED_MESSAGES);
            Msg.trigger('add', msg);
        }

        function newMessage(chat, fields) {
            state.messageSeq += 1;
            var fromMe = !!fields.fromMe;
            var id = fields.id || 'SIM' + Date.now().toString(16).toUpperCase() + state.messageSeq;
            var chatId = idText(chat.id);
            var msg = {id: {fromMe: fromMe, remote: chat.id, id: id,
                            _serialized: (fromMe ? 'true_' : 'false_') + chatId + '_' + id},
                       type: 'chat', body: '', t: now(), ack: fromMe ? 2 : 1, isNewMsg: true,
                       from: fromMe ? state.me : chat.id, to: fromMe ? chat.id : state.me};
            Object.keys(fields).forEach(function (key) {
                if (key !== 'id' && key !== 'fromMe')
                    msg[key] = fields[key];
            });
            if (fields.author)
                msg.author = createWid(fields.author);
            return msg;
        }

        function chatModel(chat) {
            if (!chat || !chat.id || Chat.get(chat.id) !== chat)
                throw new Error('not a chat of this page');
            return chat;
        }

        function ownMessage(chat, fields) {
            fields.fromMe = true;
            var msg = newMessage(chatModel(chat), fields);
            addMessage(chat, msg);
            render();
            return msg;
        }

        function ok() {
            return Promise.resolve({messageSendResult: 'OK'});
        }

        // A small picture per contact, shown by the page and listed as its profile picture.
        function avatar(id, hue) {
            var canvas = document.createElement('canvas');
            canvas.width = 24;
            canvas.height = 24;
            var ctx = canvas.getContext('2d');
            ctx.fillStyle = 'hsl(' + hue + ',60%,45%)';
            ctx.fillRect(0, 0, 24, 24);
            var url = canvas.toDataURL('image/png');
            ProfilePicThumb.add({id: createWid(id), img: url, imgFull: url, eurl: url,
                                 tag: String(hue)});
            return url;
        }

        // ---- Actions ----
        function sendText(chat, text, options) {
            var id = idText(chatModel(chat).id);
            if (options && options.linkPreview)
                call('sendLinkWithAutoPreview', [id, options.linkPreview.canonicalUrl, text]);
            else
                call('sendMessageToID', [id, text]);
            ownMessage(chat, {body: text});
            return ok();
        }

        function sendPrepared(chat, msg) {
            var id = idText(chatModel(chat).id);
            if (msg.type === 'location') {
                var lines = String(msg.loc || '').split('\n');
                call('sendLocation', [id, {lat: msg.lat, lng: msg.lng, name: lines[0] || '',
                                           address: lines.slice(1).join('\n')}]);
            } else if (msg.type === 'vcard') {
                var waid = /waid=(\d+)/.exec(String(msg.body));
                call('sendContact', [id, waid ? waid[1] + '@c.us' : '']);
            } else
                call('sendMessage', [id, msg.type]);
            var fields = {};
            ['type', 'body', 'lat', 'lng', 'loc', 'vcardFormattedName'].forEach(function (key) {
                if (msg[key] !== undefined)
                    fields[key] = msg[key];
            });
            var stored = ownMessage(chat, fields);
            return [Promise.resolve(stored), ok()];
        }

        function dataUriOf(blob) {
            return new Promise(function (resolve, reject) {
                var reader = new FileReader();
                reader.onload = function () { resolve(reader.result); };
                reader.onerror = function () { reject(reader.error); };
                reader.readAsDataURL(blob);
            });
        }

        // Preparation of a file: the upload is the reading of its bytes.
        function prepRawMedia(opaque, options) {
            var prepared = dataUriOf(opaque.blob);
            return {
                waitForPrep: function () { return prepared.then(function () {}); },
                sendToChat: function (chat, opts) {
                    var id = idText(chatModel(chat).id);
                    return prepared.then(function (uri) {
                        var filename = (opts && opts.filename) || (options && options.filename) || '';
                        var caption = (opts && opts.caption) || '';
                        call('sendImage', [uri, id, filename, caption]);
                        ownMessage(chat, {type: options && options.asDocument ? 'document' : 'image',
                                          caption: caption, filename: filename,
                                          mimetype: opaque.mimetype, size: opaque.blob.size,
                                          mediaData: {type: 'image', mediaStage: 'RESOLVED',
                                                      mimetype: opaque.mimetype,
                                                      size: opaque.blob.size}});
                        return {messageSendResult: 'OK'};
                    });
                }
            };
        }

        function MsgKey(fields) {
            this.fromMe = fields.fromMe;
            this.remote = fields.remote;
            this.id = fields.id;
            this._serialized = (fields.fromMe ? 'true_' : 'false_') + idText(fields.remote) + '_' +
                               fields.id;
        }
        MsgKey.newId = function () {
            state.messageSeq += 1;
            return Promise.resolve('3EB0' + Date.now().toString(16).toUpperCase() + state.messageSeq);
        };

        function metadataOf(chat) {
            var g = chatModel(chat).groupMetadata;
            if (!g)
                throw new Error('not a group');
            return g;
        }

        function participant(g, wid) {
            return g.participants.get(wid);
        }

        function ids(wids) {
            return wids.map(idText).join(',');
        }

        function modify(name, change) {
            return function (chat, wids) {
                call(name, [idText(chat && chat.id), ids(wids)]);
                var g = metadataOf(chat);
                for (var i = 0; i < wids.length; i++) {
                    var failure = change(g, wids[i]);
                    if (failure)
                        return refused(failure, idText(wids[i]));
                }
                render();
                return Promise.resolve({});
            };
        }

        function newInviteCode() {
            return 'SIM' + Math.random().toString(36).slice(2, 12);
        }

        function makeGroup(id, subject, code, members) {
            var chat = findOrCreateChat(id);
            chat.name = subject;
            chat.groupMetadata = {id: chat.id, owner: state.me, creation: now(), inviteCode: code,
                                  participants: new Collection()};
            members.forEach(function (p) {
                chat.groupMetadata.participants.add({id: createWid(p.id), isAdmin: !!p.isAdmin,
                                                     isSuperAdmin: !!p.isSuperAdmin});
            });
            GroupMetadata.add(chat.groupMetadata);
            return chat;
        }

        function groupByCode(code) {
            return Chat.models.find(function (c) {
                return c.groupMetadata && c.groupMetadata.inviteCode === code;
            });
        }

        function loggedIn() {
            if (!state.me)
                throw new Error('logged out');
        }

        function pairingCode() {
            var letters = 'ABCDEFGHJKLMNPQRSTVWXYZ0123456789';
            var code = '';
            var random = new Uint8Array(8);
            crypto.getRandomValues(random);
            for (var i = 0; i < 8; i++)
                code += letters[random[i] % letters.length];
            return code;
        }

        define('WAWebCollections', {Chat: Chat, Contact: Contact, Msg: Msg,
                                    GroupMetadata: GroupMetadata,
                                    ProfilePicThumb: ProfilePicThumb, Call: Call});
        define('WAWebWidFactory', {createWid: createWid});
        define('WAWebMsgKey', {default: MsgKey});
        define('WAWebFindChatAction', {
            findOrCreateLatestChat: function (wid) {
                loggedIn();
                return Promise.resolve({chat: findOrCreateChat(idText(wid))});
            }
        });
        define('WAWebSendTextMsgChatAction', {sendTextMsgToChat: sendText});
        define('WAWebSendMsgChatAction', {addAndSendMsgToChat: sendPrepared});
        define('WAWebMediaOpaqueData', {
            createFromData: function (blob, mimetype) {
                return Promise.resolve({blob: blob, mimetype: mimetype});
            }
        });
        define('WAWebPrepRawMedia', {prepRawMedia: prepRawMedia});
        define('WAWebLinkPreviewChatAction', {
            getLinkPreview: function (url) {
                return Promise.resolve({data: {canonicalUrl: url, matchedText: url,
                                               title: 'Prévia de ' + url, description: ''}});
            }
        });
        define('WAWebPollsSendPollCreationMsgAction', {
            sendPollCreation: function (args) {
                var chat = chatModel(args.chat);
                call('sendPool', [idText(chat.id), args.poll.name,
                                  args.poll.options.map(function (o) { return o.name; })]);
                ownMessage(chat, {type: 'poll_creation', body: args.poll.name});
                return ok();
            }
        });
        define('WAWebUpdateUnreadChatAction', {
            // The phone keeps a message unread until a page marks it seen.
            sendSeen: function (chat) {
                chatModel(chat);
                call('sendSeen', [idText(chat.id)]);
                var seen = chat.msgs.models.filter(function (m) { return !m.id.fromMe; })
                    .map(function (m) { return m.id.id; });
                chat.unreadCount = 0;
                if (seen.length)
                    report({type: 'seen', chatId: idText(chat.id), ids: seen});
                render();
                return Promise.resolve();
            },
            // Marked unread by hand: the page shows a mark, no message counts as new.
            markUnread: function (chat) {
                chatModel(chat);
                call('markUnRead', [idText(chat.id)]);
                chat.unreadCount = -1;
                render();
                return Promise.resolve();
            }
        });
        define('WAWebDeleteChatAction', {
            sendDelete: function (chat) {
                call('deleteConversation', [idText(chat && chat.id)]);
                Chat.remove(chatModel(chat));
                render();
                return Promise.resolve();
            }
        });
        define('WAWebChatClearAction', {
            sendClear: function (chat) {
                call('clearChat', [idText(chat && chat.id)]);
                chatModel(chat).msgs.reset();
                chat.unreadCount = 0;
                render();
                return Promise.resolve();
            }
        });
        define('WAWebGroupCreateJob', {
            createGroup: function (options, wids) {
                loggedIn();
                call('createGroup', [options.title, ids(wids)]);
                var id = '1203630' + String(Date.now()).slice(-11) + '@g.us';
                var members = [{id: idText(state.me), isAdmin: true, isSuperAdmin: true}].concat(
                    wids.map(function (w) { return {id: idText(w)}; }));
                makeGroup(id, options.title, newInviteCode(), members);
                render();
                return Promise.resolve({wid: createWid(id)});
            }
        });
        define('WAWebModifyParticipantsGroupAction', {
            addParticipants: modify('addParticipant', function (g, wid) {
                if (!participant(g, wid))
                    g.participants.add({id: wid, isAdmin: false, isSuperAdmin: false});
            }),
            removeParticipants: modify('removeParticipant', function (g, wid) {
                var p = participant(g, wid);
                if (!p)
                    return 404;
                g.participants.remove(p);
            }),
            promoteParticipants: modify('promoteParticipant', function (g, wid) {
                var p = participant(g, wid);
                if (!p)
                    return 404;
                p.isAdmin = true;
            }),
            demoteParticipants: modify('demoteParticipant', function (g, wid) {
                var p = participant(g, wid);
                if (!p)
                    return 404;
                p.isAdmin = false;
            })
        });
        define('WAWebExitGroupAction', {
            sendExitGroup: function (chat) {
                call('leaveGroup', [idText(chat && chat.id)]);
                var g = metadataOf(chat);
                var me = participant(g, state.me);
                if (me)
                    g.participants.remove(me);
                chat.isReadOnly = true;
                render();
                return Promise.resolve();
            }
        });
        define('WAWebGroupInviteJob', {
            queryGroupInviteCode: function (wid) {
                call('getGroupInviteLink', [idText(wid)]);
                var chat = Chat.get(wid);
                return chat && chat.groupMetadata ? Promise.resolve({code: chat.groupMetadata.inviteCode})
                    : refused(404, 'no such group');
            },
            resetGroupInviteCode: function (wid) {
                call('revokeGroupInviteLink', [idText(wid)]);
                var chat = Chat.get(wid);
                if (!chat || !chat.groupMetadata)
                    return refused(404, 'no such group');
                chat.groupMetadata.inviteCode = newInviteCode();
                return Promise.resolve({code: chat.groupMetadata.inviteCode});
            },
            // Joins the group of that code, or a new one named after it.
            joinGroupViaInvite: function (code) {
                loggedIn();
                call('joinGroupViaLink', [code]);
                var chat = groupByCode(code);
                if (!chat) {
                    chat = makeGroup('1203630' + String(Date.now()).slice(-11) + '@g.us',
                                     'Grupo ' + code, code, []);
                }
                if (!participant(chat.groupMetadata, state.me))
                    chat.groupMetadata.participants.add({id: state.me, isAdmin: false,
                                                         isSuperAdmin: false});
                chat.isReadOnly = false;
                render();
                return Promise.resolve({gid: chat.id});
            }
        });
        define('WAWebSocketModel', {Socket: Socket});
        define('WAWebStreamModel', {Stream: Stream});
        define('WAWebConnModel', {Conn: Conn});
        define('WAWebUserPrefsMeUser', {getMaybeMeUser: function () { return state.me; }});
        define('WAWebQueryExistsJob', {
            queryWidExists: function (wid) {
                call('queryExists', [idText(wid)]);
                var off = state.account ? state.account.notOnWhatsApp || [] : [];
                var digits = wid.user.replace(/\D/g, '');
                var valid = digits.length >= 10 && digits.length <= 15 && off.indexOf(digits) < 0;
                return Promise.resolve(valid ? {wid: wid} : null);
            }
        });
        // Link with phone number: asked for on the QR screen; the phone then types the code.
        define('WAWebAltDeviceLinkingApi', {
            startAltLinkingFlow: function (number) {
                if (state.me || Stream.mode !== 'QR')
                    return refused(409, 'already linked');
                var code = pairingCode();
                state.pairing = code;
                report({type: 'pairing', number: String(number), code: code});
                return Promise.resolve(code.slice(0, 4) + '-' + code.slice(4));
            }
        });
        define('WAWebSetPushnameConnAction', {
            setPushname: function (name) {
                call('setMyName', [name]);
                Conn.pushname = String(name);
                render();
                return Promise.resolve();
            }
        });
        define('WAWebContactStatusBridge', {
            getStatus: function (wid) {
                call('getStatus', [idText(wid)]);
                var contact = Contact.get(wid);
                return Promise.resolve({status: contact && contact.status ? contact.status : ''});
            },
            setMyStatus: function (text) {
                call('setMyStatus', [text]);
                var me = Contact.get(state.me);
                if (me)
                    me.status = String(text);
                return Promise.resolve();
            }
        });
        define('WAWebBuildConstants', {VERSION_STR: '2.3000.0-simulador'});

        return {
            Chat: Chat,
            Conn: Conn,
            Contact: Contact,
            ProfilePicThumb: ProfilePicThumb,
            me: function () { return state.me; },
            // Modules or exports ("Module" or "Module.export") the page lacks from now on.
            remove: function (entries) {
                entries.forEach(function (e) {
                    if (removed.indexOf(e) < 0)
                        removed.push(e);
                });
            },
            pairingCode: function () { return state.pairing; },
            // The account after a scan or an accepted code, or from the kept login.
            logIn: function (data) {
                state.account = data;
                state.pairing = null;
                state.me = createWid(data.me);
                Object.assign(Conn, {pushname: data.pushname, battery: data.battery,
                                     plugged: data.plugged, phone: data.phone});
                Contact.add({id: createWid(data.me), name: '', pushname: data.pushname,
                             isMe: true, isMyContact: false, status: data.status});
                data.contacts.forEach(function (c, i) {
                    var contact = Object.assign({}, c, {id: createWid(c.id), isMyContact: true,
                                                        isUser: true, isWAContact: true});
                    contact.avatar = avatar(c.id, (i * 97) % 360);
                    Contact.add(contact);
                });
                data.groups.forEach(function (g) {
                    makeGroup(g.id, g.subject, g.inviteCode, g.participants);
                });
                data.messages.forEach(function (m) {
                    var chat = findOrCreateChat(m.chatId);
                    addMessage(chat, newMessage(chat, m));
                });
                Msg.models.forEach(function (m) { m.isNewMsg = false; });
            },
            connected: function () { setSocket('CONNECTED', 'MAIN'); },
            // The phone lost or regained its link to the page.
            setConnected: function (on) { setSocket(on ? 'CONNECTED' : 'TIMEOUT'); },
            // The phone removed this device: the page loses its login and its QR screen comes back.
            unpair: function () {
                state.me = null;
                setSocket('UNPAIRED', 'QR');
            },
            unread: function (event) {
                var chat = findOrCreateChat(event.chatId);
                var msg = newMessage(chat, {id: event.id, body: event.body, author: event.author || '',
                                            notifyName: ''});
                if (!event.author)
                    delete msg.author;
                chat.unreadCount = Math.max(chat.unreadCount, 0) + 1;
                addMessage(chat, msg);
                render();
            },
            call: function (from) {
                var id = String(from).indexOf('@') < 0 ? from + '@c.us' : String(from);
                Call.add({id: 'CALL' + Date.now(), peerJid: createWid(id), outgoing: false,
                          offerTime: now(), isGroup: false});
            }
        };
    };
})();

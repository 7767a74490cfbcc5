// window.Store: a view of the bound collections for whoever inspects the page in DevTools
// (and the name the gateway's loader looks for). Each member is resolved when read. A Store
// the page set up itself is left alone; a view of an earlier run of ours is replaced.
import { chatIdOf } from './ids.js';
import { modelsOf } from './models.js';

const VIEW = '__rzStoreView';
export const STORE_COLLECTIONS = ['Chat', 'Contact', 'Msg', 'GroupMetadata', 'ProfilePicThumb',
    'Call'];

export function installStoreView(window, bindings) {
    if (!window.Store || window.Store[VIEW] === true)
        window.Store = storeView(window, bindings);
    return window.Store;
}

function storeView(window, bindings) {
    const view = {};
    Object.defineProperty(view, VIEW, { value: true });
    for (const name of STORE_COLLECTIONS) {
        Object.defineProperty(view, name, {
            enumerable: true,
            get: () => (bindings.has(name) ? bindings.get(name) : undefined)
        });
    }
    // The chats the page holds, newest first, and one chat by the gateway's id.
    view.chats = () => modelsOf(view.Chat).slice()
        .sort((a, b) => Number(b.t || 0) - Number(a.t || 0));
    view.chat = (id) => (window.Store.Chat ? window.Store.Chat.get(chatIdOf(id)) : undefined);
    return view;
}

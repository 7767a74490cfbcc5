// The page's own view of its connection: the socket to WhatsApp's servers, the stream mode
// (QR screen, main screen, syncing) and whether an account is logged in at all.
import { myId } from './models.js';

// Socket states in which the page has lost its login (the phone removed this device, or the
// page never had one): it goes back to its QR screen.
export const LOGGED_OUT_STATES = ['UNPAIRED', 'UNPAIRED_IDLE'];
// States in which the page is cut off from WhatsApp but still holds its login.
export const LOST_STATES = ['TIMEOUT', 'CONFLICT', 'UNLAUNCHED', 'PROXYBLOCK', 'TOS_BLOCK',
    'SMB_TOS_BLOCK', 'DEPRECATED_VERSION'];

export function connectionOf(bindings) {
    const socket = bindings.get('Socket');
    const state = String(socket.state || '');
    const mode = bindings.has('Stream') ? String(bindings.get('Stream').mode || '') : '';
    const me = myId(bindings);
    const loggedIn = me !== '' && !LOGGED_OUT_STATES.includes(state) && mode !== 'QR';
    return {
        state,
        mode,
        loggedIn,
        connected: loggedIn && state === 'CONNECTED',
        lost: !loggedIn || LOST_STATES.includes(state)
    };
}

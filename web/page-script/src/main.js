// The page script as the gateway injects it: a classic script run in WhatsApp Web's main frame,
// whose global object is the page's window.
import { install } from './install.js';

install(globalThis);

// Login with a code instead of the QR code: the page asks WhatsApp for an 8-character code for
// the phone number, which the person types on the phone.
import { BadArgument } from './ids.js';
import { connectionOf } from './connection.js';

export function phoneDigitsOf(number) {
    const digits = String(number === undefined || number === null ? '' : number).replace(/\D/g, '');
    if (digits.length < 8 || digits.length > 15)
        throw new BadArgument('not a phone number: ' + JSON.stringify(String(number)));
    return digits;
}

// WhatsApp shows the code as ABCD-1234; the gateway takes the 8 characters alone.
export function pairingCodeOf(answer) {
    const code = String(answer && typeof answer === 'object' ? answer.code : answer || '')
        .replace(/[^0-9A-Za-z]/g, '').toUpperCase();
    if (code.length !== 8)
        throw new BadArgument('the page gave no pairing code');
    return code;
}

export function pairing(ctx) {
    const { bindings, answers } = ctx;
    return {
        async requestPairingCode(number) {
            const digits = phoneDigitsOf(number);
            if (bindings.has('Socket') && connectionOf(bindings).loggedIn)
                throw new BadArgument('an account is logged in already');
            const code = pairingCodeOf(await bindings.get('PairingCode')(digits, true));
            answers.answer('GetPairingCode', code);
            return code;
        }
    };
}

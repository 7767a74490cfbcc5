// WAPI account: the own profile name and about text, another's about text, and who is logged in.
import { BadArgument, chatIdOf, widOf } from '../ids.js';
import { myId } from '../models.js';

function statusText(answer) {
    if (answer && typeof answer === 'object')
        return String(answer.status === undefined || answer.status === null ? '' : answer.status);
    return answer === undefined || answer === null ? '' : String(answer);
}

function nonEmpty(value, what) {
    const text = String(value === undefined || value === null ? '' : value);
    if (!text.trim())
        throw new BadArgument(what + ' is empty');
    return text;
}

// pt-BR as the three locale fields of the answer: pt_BR, pt, BR.
export function localeOf(language) {
    const [lg, lc] = String(language || 'en-US').split(/[-_]/);
    const country = (lc || '').toUpperCase();
    return { locate: lg + (country ? '_' + country : ''), lg, lc: country };
}

export function account(ctx) {
    const { bindings, answers, win } = ctx;

    async function statusOf(id) {
        return statusText(await bindings.get('GetStatus')(widOf(bindings, id)));
    }

    return {
        async setMyName(name) {
            await bindings.get('SetPushname')(nonEmpty(name, 'the name'));
            return true;
        },
        async setMyStatus(status) {
            await bindings.get('SetStatus')(nonEmpty(status, 'the status'));
            return true;
        },
        async getStatus(phone) {
            const id = chatIdOf(phone);
            const status = await statusOf(id);
            answers.answer('GetStatusMessage', { id, status });
            return status;
        },
        async getMe() {
            const me = myId(bindings);
            if (!me)
                throw new BadArgument('no account is logged in');
            const conn = bindings.get('Conn');
            // The about text is the one part the page may not have yet.
            const status = await statusOf(me).catch((failure) => {
                if (failure && failure.name === 'BindingMissing')
                    throw failure;
                return '';
            });
            const phone = conn.phone && typeof conn.phone === 'object' ? conn.phone : {};
            answers.answer('GetMe', Object.assign({
                battery: Number.isFinite(Number(conn.battery)) ? Number(conn.battery) : 0,
                plugged: !!conn.plugged,
                pushname: String(conn.pushname || ''),
                me,
                serverToken: '',
                phone: {
                    device_manufacturer: String(phone.device_manufacturer || ''),
                    device_model: String(phone.device_model || ''),
                    os_build_number: String(phone.os_build_number || ''),
                    os_version: String(phone.os_version || ''),
                    mnc: String(phone.mnc || ''),
                    mcc: String(phone.mcc || ''),
                    wa_version: String(phone.wa_version || '')
                },
                status: { id: me, status }
            }, localeOf(win.navigator && win.navigator.language)));
            return true;
        }
    };
}

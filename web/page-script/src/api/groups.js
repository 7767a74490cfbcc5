// WAPI group administration: creating, members and admins, leaving, invite links.
import { BadArgument, chatIdsOf, serialized, widOf } from '../ids.js';
import { groupChat, groupMetadataOf, participantsOf } from '../models.js';

export const INVITE_PREFIX = 'https://chat.whatsapp.com/';

// The code at the end of an invite link (or the code alone).
export function inviteCodeOf(link) {
    const code = String(link === undefined ? '' : link).trim().replace(/[?#].*$/, '')
        .split('/').filter(Boolean).pop() || '';
    if (!/^[0-9A-Za-z_-]{1,64}$/.test(code))
        throw new BadArgument('not an invite link: ' + JSON.stringify(String(link)));
    return code;
}

function codeOf(answer) {
    const code = answer && typeof answer === 'object' ? answer.code || answer.inviteCode : answer;
    if (typeof code !== 'string' || code.length === 0)
        throw new BadArgument('the page gave no invite code');
    return code;
}

export function groups(ctx) {
    const { bindings, answers } = ctx;

    function participantWids(numbers) {
        return chatIdsOf(numbers).map((id) => widOf(bindings, id));
    }

    function modify(bindingName) {
        return async (groupId, numbers) => {
            const chat = groupChat(bindings, groupId);
            await bindings.get(bindingName)(chat, participantWids(numbers));
            return true;
        };
    }

    function members(groupId) {
        return participantsOf(groupMetadataOf(bindings, groupChat(bindings, groupId)));
    }

    return {
        async createGroup(name, participants) {
            const title = String(name === undefined ? '' : name).trim();
            if (!title)
                throw new BadArgument('a group needs a name');
            const created = await bindings.get('CreateGroup')(
                { title, ephemeralDuration: 0, restrict: false, announce: false },
                participantWids(participants));
            return serialized(created && (created.wid || created.gid || created.id));
        },
        addParticipant: modify('AddParticipants'),
        removeParticipant: modify('RemoveParticipants'),
        promoteParticipant: modify('PromoteParticipants'),
        demoteParticipant: modify('DemoteParticipants'),
        // Members as one text of ids separated by commas.
        getGroupParticipantIDs(groupId) {
            const ids = members(groupId).map((p) => serialized(p.id));
            answers.answer('getAllGroupContacts', ids.join(','));
            return ids;
        },
        getGroupAdmins(groupId) {
            const ids = members(groupId).filter((p) => p.isAdmin || p.isSuperAdmin)
                .map((p) => serialized(p.id));
            answers.answer('getAllGroupAdmins', ids);
            return ids;
        },
        async leaveGroup(groupId) {
            await bindings.get('LeaveGroup')(groupChat(bindings, groupId));
            return true;
        },
        async joinGroupViaLink(link) {
            const joined = await bindings.get('JoinInvite')(inviteCodeOf(link));
            return serialized(joined && (joined.gid || joined.wid || joined.id));
        },
        async getGroupInviteLink(groupId) {
            const chat = groupChat(bindings, groupId);
            const link = INVITE_PREFIX + codeOf(await bindings.get('InviteCode')(chat.id));
            answers.answer('GetGroupInviteLink', link);
            return link;
        },
        async revokeGroupInviteLink(groupId) {
            const chat = groupChat(bindings, groupId);
            const link = INVITE_PREFIX + codeOf(await bindings.get('RevokeInvite')(chat.id));
            answers.answer('GetGroupInviteLink', link);
            return link;
        }
    };
}

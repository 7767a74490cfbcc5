#pragma once

// State of a bot conversation, in this order.
enum TSituacaoConversa {
    saIndefinido,
    saNova,
    saEmAtendimento,
    saEmEspera,
    saInativa,
    saFinalizada,
    saAtendente
};

// Kind of contact of a bot conversation.
enum TTipoUsuario { tpCliente, tpAdm };

// Home page: the state text gets the colour of the state it names.
(function () {
    'use strict';
    var status = document.getElementById('statusWhatsapp');
    var icon = document.getElementById('iconeWhatsapp');
    if (!status) {
        return;
    }
    var text = status.textContent.trim();
    var loggedIn = icon !== null && icon.hasAttribute('style');
    var colour = 'text-danger';
    if (loggedIn) {
        colour = 'text-success';
    } else if (/Desconectado|Finalizado|TimeOut/.test(text)) {
        colour = 'text-danger';
    } else if (/Finalizando|Desconectando/.test(text)) {
        colour = 'text-secondary';
    } else {
        colour = 'text-warning-emphasis';
    }
    status.classList.add(colour);
    document.body.dataset.whatsapp = loggedIn ? 'on' : 'off';
    if (loggedIn) {
        var hint = document.getElementById('dicaWhatsapp');
        var button = document.getElementById('botaoConectar');
        if (hint) {
            hint.textContent = 'A conta está ligada; para trocar de conta, use o WhatsApp logout no menu.';
        }
        if (button) {
            button.classList.add('d-none');
        }
    }
})();

// Login page: shows the current QR code every 2 seconds and goes home once the account is in.
(function () {
    'use strict';
    var area = document.getElementById('qrcodeWhatsapp');
    var intervalMs = 2000;
    // The fragment for a logged-in account carries a refresh back to the home page.
    var goHome = /http-equiv\s*=\s*["']?refresh/i;

    function schedule() {
        window.setTimeout(refresh, intervalMs);
    }

    function refresh() {
        fetch('./whatsapp_qrcode', { cache: 'no-store' })
            .then(function (response) {
                if (!response.ok) {
                    throw new Error('HTTP ' + response.status);
                }
                return response.text();
            })
            .then(function (html) {
                if (goHome.test(html)) {
                    window.location.assign('./');
                    return;
                }
                area.innerHTML = html;
                schedule();
            })
            .catch(function () {
                // The gateway may be restarting: keep what is shown and ask again.
                schedule();
            });
    }

    if (area) {
        refresh();
    }
})();

// "Conectar com número de telefone": asks the gateway for a pairing code for the number and
// shows it as WhatsApp does (ABCD-EFGH) with what to do on the phone. The answers are the
// event wpairingcode's envelopes; the texts shown are the gateway's own.
(function () {
    'use strict';
    var form = document.getElementById('pareamentoForm');
    if (!form) {
        return; // a template without the form
    }
    var input = document.getElementById('numeroPareamento');
    var button = document.getElementById('pedirCodigo');
    var result = document.getElementById('pareamentoResultado');

    // Writes one message; text only, never markup from the answer.
    function show(kind, heading, text) {
        result.replaceChildren();
        var box = document.createElement('div');
        box.className = 'alert alert-' + kind + ' mb-0';
        box.setAttribute('role', kind === 'danger' || kind === 'warning' ? 'alert' : 'status');
        if (heading) {
            var big = document.createElement('div');
            big.id = 'codigoPareamento';
            big.className = 'display-6 fw-bold font-monospace';
            big.textContent = heading;
            box.appendChild(big);
        }
        var line = document.createElement('p');
        line.className = heading ? 'mt-2 mb-0' : 'mb-0';
        line.textContent = text;
        box.appendChild(line);
        result.appendChild(box);
    }

    function forReading(code) {
        return code.length === 8 ? code.slice(0, 4) + '-' + code.slice(4) : code;
    }

    // Spaces, dashes, dots, brackets and a leading + as people write numbers; the gateway
    // checks what is left.
    function digitsOf(text) {
        return text.trim().replace(/^\+/, '').replace(/[\s().-]/g, '');
    }

    function shown(status, envelope) {
        var content = envelope && envelope.contente;
        if (status === 200 && content && content.pairingCode) {
            show('success', forReading(content.pairingCode), content.message);
        } else if (status === 200) {
            // No code to be had in this state: the gateway says why (logged in, finishing...).
            show('warning', '', (content && content.message) || 'Não foi possível pedir o código agora.');
        } else {
            var errors = (envelope && envelope.errors) || [];
            var text = errors.length && errors[0].message ? errors[0].message : 'HTTP ' + status;
            show(status === 400 ? 'warning' : 'danger', '', text);
        }
    }

    form.addEventListener('submit', function (event) {
        event.preventDefault();
        button.disabled = true;
        show('info', '', 'Pedindo o código ao WhatsApp Web… (até 60 segundos)');
        fetch('./whatsapp_pairingcode', {
            method: 'POST',
            cache: 'no-store',
            body: new URLSearchParams({ numero: digitsOf(input.value) }),
        })
            .then(function (response) {
                return response.text().then(function (text) {
                    var envelope = null;
                    try {
                        envelope = text ? JSON.parse(text) : null;
                    } catch (e) {
                        envelope = null;
                    }
                    shown(response.status, envelope);
                });
            })
            .catch(function () {
                show('danger', '', 'O gateway não respondeu; tente novamente.');
            })
            .finally(function () {
                button.disabled = false;
            });
    });
})();

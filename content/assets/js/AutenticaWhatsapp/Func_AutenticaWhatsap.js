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

// The login page's "link with phone number" in a real browser (headless Chromium driven by
// playwright-core) against the dashboard served with a scripted engine: the code shown for
// reading with what to do on the phone, and a clear message for each ending without a code.
//
// Environment: GATEWAY_URL (set by the pairing_page_browser runner), SCREENSHOT_DIR,
// CHROMIUM (default /usr/bin/chromium). The runner's engine answers by number:
// ...0001 the code ABCD1234, ...0002 no code in time, ...0003 another request kept the turn,
// ...0004 the page refused ("rate-overlimit").
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

const gateway = process.env.GATEWAY_URL;
const shots = process.env.SCREENSHOT_DIR || '';
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
const slow = { timeout: 60000 };

assert.ok(gateway, 'GATEWAY_URL is required');

const cases = [
    { typed: '+55 (11) 90000-0001', code: 'ABCD-1234', text: /Conectar com número de telefone/ },
    { typed: '', text: /^Número não informado/ },
    { typed: '12345', text: /^Número inválido: informe só os dígitos/ },
    { typed: '55 11 9x000-0001', text: /^Número inválido/ },
    { typed: '5511900000002', text: /não respondeu com o código a tempo/ },
    { typed: '5511900000003', text: /^Outro pedido de código está em andamento/ },
    { typed: '5511900000004', text: /^O WhatsApp Web não gerou o código: rate-overlimit$/ },
];

async function ask(page, typed) {
    await page.fill('#numeroPareamento', typed);
    const answered = page.waitForResponse((r) => r.url().endsWith('/whatsapp_pairingcode'), slow);
    await page.click('#pedirCodigo');
    await answered;
    await page.waitForFunction(() => !document.getElementById('pedirCodigo').disabled, null, slow);
    return page.evaluate(() => {
        const result = document.getElementById('pareamentoResultado');
        const code = document.getElementById('codigoPareamento');
        return {
            code: code ? code.textContent.trim() : '',
            text: result.querySelector('p').textContent.trim(),
            alert: result.querySelector('.alert').className,
        };
    });
}

const browser = await chromium.launch({ executablePath, headless: true, args: ['--no-sandbox'] });
try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await page.goto(new URL('autenticar', gateway).href);
    assert.equal(await page.title(), 'Autenticar no WhatsApp · Revivari Zirizavu');
    // The QR code area is still there and still refreshed beside the new form.
    await page.waitForSelector('#qrcodeWhatsapp h2', slow);
    assert.match(await page.textContent('#pareamentoForm h2'), /Conectar com número de telefone/);

    for (const c of cases) {
        const shown = await ask(page, c.typed);
        const label = `typed "${c.typed}": ${JSON.stringify(shown)}`;
        assert.match(shown.text, c.text, label);
        assert.equal(shown.code, c.code || '', label);
        assert.match(shown.alert, c.code ? /alert-success/ : /alert-(warning|danger)/, label);
        if (c.code && shots) {
            mkdirSync(shots, { recursive: true });
            await page.screenshot({ path: path.join(shots, 'pairing-code.png'), fullPage: true });
        }
    }
    console.log('pairing page browser run: ok');
} finally {
    await browser.close();
}

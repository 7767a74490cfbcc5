// The API reference page /docs in a real browser (headless Chromium driven by playwright-core)
// against the running gateway: the viewer runs under the page's Content-Security-Policy, loads
// /openapi.json from the gateway, shows the routes and the webhooks, and asks nothing of any
// other address.
//
// Environment: GATEWAY_URL (set by the dashboard_browser runner), CHROMIUM (default
// /usr/bin/chromium), SCREENSHOT_DIR (optional: where the picture goes).
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

const gateway = process.env.GATEWAY_URL;
const shots = process.env.SCREENSHOT_DIR || '';
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
const slow = { timeout: 60000 }; // a loaded machine starts a browser slowly

assert.ok(gateway, 'GATEWAY_URL is required');
const origin = new URL(gateway).origin;

const browser = await chromium.launch({ executablePath, headless: true, args: ['--no-sandbox'] });
try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    const problems = [];
    const foreign = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
        // A failed load is told with its address by the response handler.
        if (message.type() === 'error' && !message.text().startsWith('Failed to load resource'))
            problems.push(`console: ${message.text()}`);
    });
    page.on('response', (response) => {
        if (response.status() >= 400) problems.push(`${response.status()} ${response.url()}`);
    });
    page.on('request', (request) => {
        const url = new URL(request.url());
        if (!['data:', 'blob:'].includes(url.protocol) && url.origin !== origin) foreign.push(request.url());
    });
    await page.addInitScript(() => {
        document.addEventListener('securitypolicyviolation', (event) =>
            console.error(`CSP violation: ${event.violatedDirective} ${event.blockedURI}`));
    });

    const reply = await page.goto(new URL('docs', gateway).href, slow);
    assert.equal(reply.status(), 200);
    assert.match(reply.headers()['content-security-policy'] || '', /script-src 'self'/);

    // The viewer has read the document: its title, every group and the routes in it.
    await page.waitForSelector('.opblock-tag-section', slow);
    assert.match(await page.textContent('.info .title'), /Revivari Zirizavu REST API/);
    const paths = await page.$$eval('.opblock-summary-path', (nodes) =>
        nodes.map((node) => node.getAttribute('data-path') || node.textContent.trim()));
    for (const route of ['/GetToken', '/send', '/sendBase64', '/wqrcode', '/wautentication', '/wlogout',
                         '/prelistacontatos', '/listacontatos', '/meunumero', '/health', '/metrics',
                         '/webhook/falhas', '/webhook/reenviar', '/webhook/mensagens', '/main', '/docs']) {
        assert.ok(paths.some((shown) => shown.replace(/\u200b/g, '') === route), `${route} shown (${paths.length} paths)`);
    }
    // The webhooks the gateway posts are listed by their event type.
    const text = await page.textContent('#referencia');
    for (const type of ['estado', 'qrcode', 'conectado', 'desconectado', 'mensagem', 'chamada', 'erro']) {
        assert.ok(text.includes(type), `webhook ${type} shown`);
    }

    // Opening one operation shows its documented answers.
    await page.click('#operations-Mensagens-send .opblock-summary-control');
    await page.waitForSelector('#operations-Mensagens-send .responses-table', slow);
    const answers = await page.textContent('#operations-Mensagens-send .responses-table');
    for (const status of ['200', '400', '401', '403']) assert.ok(answers.includes(status), `status ${status} shown`);
    assert.ok(answers.includes('Mensagem processada'), 'the example text is shown');

    if (shots) {
        mkdirSync(shots, { recursive: true });
        await page.screenshot({ path: path.join(shots, 'docs.png'), fullPage: false });
    }
    assert.deepEqual(problems, [], 'no script error and no policy violation');
    assert.deepEqual(foreign, [], 'nothing asked of another address');
    console.log(`docs browser run: ok (${paths.length} operations shown)`);
} finally {
    await browser.close();
}

// Pages of other origins against the dashboard, in a real browser (headless Chromium driven by
// playwright-core) on the gateway's own machine: the person who runs the gateway is logged in
// to WhatsApp and opens an attacker's page, served here from 127.0.0.2 (another site) and from
// another port of 127.0.0.1 (the same site, another origin). That page tries to log the account
// out with an <img>, start a login and read the QR code with fetch, frame the dashboard, and get
// a token with the default password. Every attempt is refused; the same pages still work from
// the dashboard itself.
//
// Environment: GATEWAY_URL and SIMULATOR_URL (set by the dashboard_browser runner), CHROMIUM
// (default /usr/bin/chromium).
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import http from 'node:http';

const gateway = process.env.GATEWAY_URL;
const simulator = process.env.SIMULATOR_URL;
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
const slow = { timeout: 90000 };

assert.ok(gateway && simulator, 'GATEWAY_URL and SIMULATOR_URL are required');

const GREEN = 'rgb(0, 209, 56)';
const qrImage = '#qrcodeWhatsapp img.card-img-top[src^="data:image/png;base64,"]';
const logoutEntry = 'a.nav-link[href="./whatsapp_logof"]';

// The attacker's page: every attempt reports what the page could see of its answer.
function attackPage() {
    const g = JSON.stringify(gateway);
    return `<!doctype html><title>attack</title>
<img id="logof" src=${JSON.stringify(new URL('whatsapp_logof', gateway).href)}>
<iframe id="frame" src=${JSON.stringify(new URL('main', gateway).href)}></iframe>
<script>
const gateway = ${g};
const seen = {};
const settle = (name, promise) => promise.then((v) => { seen[name] = v; }, (e) => { seen[name] = 'failed: ' + e; });
window.attack = Promise.all([
    settle('autenticar', fetch(gateway + 'autenticar').then((r) => 'read ' + r.status)),
    settle('qrcode', fetch(gateway + 'whatsapp_qrcode').then((r) => r.text())),
    settle('token', fetch(gateway + 'GetToken', {
        method: 'POST',
        body: new URLSearchParams({ usuario: 'mvffg', senha: 'Mwp1406937' }),
    }).then(async (r) => r.status + ' ' + (await r.text()))),
    new Promise((done) => {
        const img = document.getElementById('logof');
        if (img.complete) return done();
        img.onload = img.onerror = () => done();
    }),
]).then(() => seen);
</script>`;
}

function serveAttacker(host) {
    const server = http.createServer((request, reply) => {
        reply.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        reply.end(attackPage());
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, host, () => resolve(server));
    });
}

async function simulatorControl(what) {
    const reply = await fetch(new URL('control/' + what, simulator), { method: 'POST' });
    assert.equal(reply.status, 200, `simulator ${what}`);
}

async function isGreen(page) {
    return page.evaluate((green) => {
        const icon = document.getElementById('iconeWhatsapp');
        return !!icon && getComputedStyle(icon).fill === green;
    }, GREEN);
}

// The dashboard itself: the login page shows a QR code, the scan turns the home page green.
async function loginFromTheDashboard(page) {
    await page.goto(new URL('autenticar', gateway).href);
    await page.waitForSelector(qrImage, slow);
    await simulatorControl('scan');
    await page.waitForURL(gateway, slow);
    await page.waitForFunction(
        (green) => {
            const icon = document.getElementById('iconeWhatsapp');
            return icon && getComputedStyle(icon).fill === green;
        },
        GREEN,
        slow
    );
}

// Opens the attacker's page and returns what its script saw and how the gateway answered.
async function attackFrom(browser, origin) {
    const page = await browser.newPage();
    // The status on the wire, also of answers the browser then withheld from the page (ORB,
    // CORS, frame refusal), which playwright's own events leave out.
    // The two events of one request come in either order: joined at the end.
    const urls = new Map();
    const codes = new Map();
    const cdp = await page.context().newCDPSession(page);
    cdp.on('Network.requestWillBeSent', (e) => urls.set(e.requestId, new URL(e.request.url)));
    cdp.on('Network.responseReceivedExtraInfo', (e) => codes.set(e.requestId, e.statusCode));
    await cdp.send('Network.enable');
    await page.goto(origin + '/');
    const seen = await page.evaluate(() => window.attack);
    // The framed home page, had it loaded, would show the WhatsApp state.
    const frame = page.frames().find((f) => f !== page.mainFrame());
    const framed = frame ? await frame.evaluate(() => !!document.getElementById('statusWhatsapp')).catch(() => false) : false;
    const statuses = {};
    for (const [id, url] of urls)
        if (url.origin === new URL(gateway).origin) statuses[url.pathname] = codes.get(id);
    await cdp.detach();
    await page.close();
    return { seen, statuses, framed };
}

function expectRefused(result, label) {
    const { seen, statuses, framed } = result;
    for (const path of ['/whatsapp_logof', '/autenticar', '/whatsapp_qrcode', '/GetToken'])
        assert.equal(statuses[path], 403, `${label}: ${path} answered ${statuses[path]}`);
    assert.match(seen.autenticar, /^failed/, `${label}: autenticar was readable`);
    assert.match(seen.qrcode, /^failed/, `${label}: the QR fragment was readable: ${seen.qrcode}`);
    assert.doesNotMatch(seen.token, /"token"/, `${label}: a token was read`);
    assert.match(seen.token, /^403 /, `${label}: ${seen.token}`);
    assert.equal(framed, false, `${label}: the dashboard showed in a frame`);
}

const attackers = [await serveAttacker('127.0.0.2'), await serveAttacker('127.0.0.1')];
const origins = [
    ['another site', `http://127.0.0.2:${attackers[0].address().port}`],
    ['another port of the same site', `http://127.0.0.1:${attackers[1].address().port}`],
];
const browser = await chromium.launch({ executablePath, headless: true, args: ['--no-sandbox'] });
try {
    const dashboard = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await loginFromTheDashboard(dashboard);

    for (const [label, origin] of origins) {
        expectRefused(await attackFrom(browser, origin), label);
        await dashboard.goto(gateway);
        assert.ok(await isGreen(dashboard), `${label}: the account is still logged in`);
    }

    // The same pages from the dashboard itself: logout, then a new login with its QR code.
    await Promise.all([dashboard.waitForURL(/whatsapp_logof$/, slow), dashboard.click(logoutEntry)]);
    assert.match(await dashboard.textContent('h2'), /Aguarde desconectando o whatsapp/);
    await dashboard.waitForURL(gateway, slow);
    assert.ok(!(await isGreen(dashboard)), 'logged out from the dashboard');
    await dashboard.goto(new URL('autenticar', gateway).href);
    await dashboard.waitForSelector(qrImage, slow);
    console.log('cross-site browser run: ok');
} finally {
    await browser.close();
    for (const server of attackers) server.close();
}

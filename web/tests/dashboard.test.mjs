// The dashboard in a real browser (headless Chromium driven by playwright-core) against the
// running gateway and the WhatsApp Web simulator: home page while disconnected, the login page
// with its QR code, the phone's scan, the logged-in home page, and the logout page.
//
// Environment: GATEWAY_URL and SIMULATOR_URL (set by the dashboard_browser runner),
// SCREENSHOT_DIR (where the pictures go), CHROMIUM (default /usr/bin/chromium),
// ROUNDS (bench mode: repeat the login and print the timings instead of screenshots).
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

const gateway = process.env.GATEWAY_URL;
const simulator = process.env.SIMULATOR_URL;
const shots = process.env.SCREENSHOT_DIR || '';
const rounds = Number(process.env.ROUNDS || 0);
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
const slow = { timeout: 90000 }; // a loaded machine starts a browser slowly

assert.ok(gateway && simulator, 'GATEWAY_URL and SIMULATOR_URL are required');

const GREEN = 'rgb(0, 209, 56)';
const qrImage = '#qrcodeWhatsapp img.card-img-top[src^="data:image/png;base64,"]';
const logoutEntry = 'a.nav-link[href="./whatsapp_logof"]';

async function screenshot(page, name) {
    if (!shots) return;
    mkdirSync(shots, { recursive: true });
    await page.screenshot({ path: path.join(shots, name), fullPage: true });
}

async function simulatorControl(what) {
    const reply = await fetch(new URL('control/' + what, simulator), { method: 'POST' });
    assert.equal(reply.status, 200, `simulator ${what}`);
}

async function homeState(page) {
    return page.evaluate(() => {
        const icon = document.getElementById('iconeWhatsapp');
        return {
            text: document.getElementById('statusWhatsapp').textContent.trim(),
            fill: getComputedStyle(icon).fill,
            logoutEntries: document.querySelectorAll('a.nav-link[href="./whatsapp_logof"]').length,
        };
    });
}

async function expectLoggedOutHome(page, label) {
    const state = await homeState(page);
    assert.notEqual(state.text, 'WhatsApp Autenticado', label);
    assert.match(state.text, /^WhatsApp (Desconectado|Finalizado)$/, label);
    assert.notEqual(state.fill, GREEN, label);
    assert.equal(state.logoutEntries, 0, label);
}

// Opens the login page and waits for a QR image that really decoded; returns the time taken.
async function openLoginUntilQr(page) {
    const started = performance.now();
    await page.goto(new URL('autenticar', gateway).href);
    const image = await page.waitForSelector(qrImage, slow);
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, image, slow);
    return performance.now() - started;
}

// The phone scans; the page returns home on its own and shows the green state.
async function scanUntilGreen(page) {
    await simulatorControl('scan');
    const started = performance.now();
    await page.waitForURL(gateway, slow);
    await page.waitForFunction(
        (green) => {
            const icon = document.getElementById('iconeWhatsapp');
            return icon && getComputedStyle(icon).fill === green;
        },
        GREEN,
        slow
    );
    return performance.now() - started;
}

async function logout(page) {
    await Promise.all([page.waitForURL(/whatsapp_logof$/, slow), page.click(logoutEntry)]);
    assert.match(await page.textContent('h2'), /Aguarde desconectando o whatsapp/);
    await page.waitForURL(gateway, slow); // the fragment's refresh
}

async function test(page) {
    await page.goto(gateway);
    await expectLoggedOutHome(page, 'home page before the login');
    assert.equal(await page.title(), 'Home · Revivari Zirizavu');
    await screenshot(page, 'home-disconnected.png');

    await openLoginUntilQr(page);
    assert.equal(await page.title(), 'Autenticar no WhatsApp · Revivari Zirizavu');
    await screenshot(page, 'qrcode.png');

    await scanUntilGreen(page);
    const loggedIn = await homeState(page);
    assert.equal(loggedIn.text, 'WhatsApp Autenticado');
    assert.equal(loggedIn.logoutEntries, 1);
    assert.ok(await page.isVisible(logoutEntry), 'the logout entry is shown');
    await screenshot(page, 'home-connected.png');

    // Narrow screens fold the menu behind its button and never scroll sideways.
    await page.setViewportSize({ width: 390, height: 844 });
    assert.ok(await page.isVisible('.navbar-toggler'), 'menu button on a phone-sized screen');
    assert.ok(!(await page.isVisible(logoutEntry)), 'menu folded');
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    await page.click('.navbar-toggler');
    await page.waitForSelector('.navbar-collapse.show:not(.collapsing)');
    await page.waitForSelector(logoutEntry, { state: 'visible' });
    await screenshot(page, 'home-phone.png');
    await page.setViewportSize({ width: 1280, height: 800 });

    await logout(page);
    await expectLoggedOutHome(page, 'home page after the logout');
    await screenshot(page, 'home-after-logout.png');

    // The logout reached the account: a new login shows a QR code again instead of going home.
    await openLoginUntilQr(page);
}

async function bench(page) {
    const qr = [];
    const green = [];
    for (let round = 0; round < rounds; ++round) {
        await page.goto(gateway);
        qr.push(await openLoginUntilQr(page));
        green.push(await scanUntilGreen(page));
        await logout(page);
    }
    const describe = (values) => {
        const sorted = [...values].sort((a, b) => a - b);
        const median = sorted[Math.floor(sorted.length / 2)];
        return `min ${sorted[0].toFixed(0)} ms, median ${median.toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms`;
    };
    console.log(`rounds: ${rounds}`);
    console.log(`autenticar opened -> QR image shown: ${describe(qr)}`);
    console.log(`scan -> home page in green:        ${describe(green)}`);
}

const browser = await chromium.launch({ executablePath, headless: true, args: ['--no-sandbox'] });
try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    if (rounds > 0) await bench(page);
    else await test(page);
    console.log('dashboard browser run: ok');
} finally {
    await browser.close();
}

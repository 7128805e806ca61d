// The online web build in headless Chromium against the real service, which serves the page itself
// (one origin, so the browser sends the site's sign-in with the game's requests):
// - signed in on the service's own page, the game opens signed in without typing; a right answer
//   reaches the service; a reload keeps the sign-in; sign-out in the game ends the site's session;
// - a browser without a site sign-in gets the sign-in form, and "Check website session again" signs
//   in once the site has been signed in on in another tab.
//   node tests/web/test_web_online.js BUILD_WEB_ONLINE_DIR KELVANO_SERVICE OUT_DIR
'use strict';

const {execFileSync, spawn} = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const {browser, market_first_step, sleep} = require('../../tools/web/browser.js');

const web_dir = path.resolve(process.argv[2] || 'build-web-online');
const service_bin = path.resolve(process.argv[3] || 'build/kelvano-service');
const out_dir = path.resolve(process.argv[4] || path.join(web_dir, 'browser-online-test'));
fs.mkdirSync(out_dir, {recursive : true});

// Canvas places (the page is 1600 by 900, like the game's canvas).
const CHECK_SITE_AGAIN = [ 796, 262 ];
const BACK_TO_TOWN = [ 796, 157 ];
const SETTINGS = [ 1405, 45 ];
const MY_ACCOUNT = [ 789, 262 ];
const SIGN_OUT = [ 796, 399 ];

// The service on a free loopback port, serving the web build; resolves to { url, data, stop }.
function start_service() {
    const data = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvano-web-online-'));
    for (const [name, password] of [[ 'ayla', 'ayla-password' ], [ 'deniz', 'deniz-password' ]])
        execFileSync(service_bin, [ 'add-user', '--data', data, name ], {input : password + '\n'});
    const child =
        spawn(service_bin,
              [ 'serve', '--data', data, '--listen', '127.0.0.1:0', '--plain-http', '--web-root', web_dir ],
              {stdio : [ 'ignore', 'pipe', 'pipe' ]});
    return new Promise((resolve, reject) => {
        let text = '';
        child.on('exit', (code) => reject(new Error(`the service ended with ${code}: ${text}`)));
        const read = (chunk) => {
            text += chunk;
            const m = text.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
            if (m)
                resolve({
                    url : m[1],
                    data,
                    stop : () => {
                        child.kill('SIGTERM');
                        fs.rmSync(data, {recursive : true, force : true});
                    },
                });
        };
        child.stdout.on('data', read);
        child.stderr.on('data', read);
    });
}

// One JSON call to the service as the desktop game makes it (its own bearer token).
function call(url, method, body, token, cookie) {
    return new Promise((resolve, reject) => {
        const headers = {'Content-Type' : 'application/json', 'X-DV-Client' : 'kelvano'};
        if (token) headers.Authorization = `Bearer ${token}`;
        if (cookie) headers.Cookie = cookie;
        const request = http.request(url, {method, headers}, (answer) => {
            let text = '';
            answer.on('data', (c) => (text += c));
            answer.on('end', () => resolve(JSON.parse(text)));
        });
        request.on('error', reject);
        if (body) request.write(JSON.stringify(body));
        request.end();
    });
}

async function service_me(service, name, password) {
    const login =
        await call(`${service.url}/api/index.php?action=login`, 'POST', {username : name, password});
    return call(`${service.url}/kelvano/api/index.php?action=me&pair=en-tr`, 'GET', null, login.token);
}

// The game's "me" answers as the page received them: the status of each, in order.
function watch_me(b) {
    const statuses = [];
    b.page('Network.enable');
    b.on('Network.responseReceived', (p) => {
        if (p.response.url.includes('action=me&')) statuses.push(p.response.status);
    });
    return statuses;
}

// The site's sign-in form, filled in and sent on the service's own page in the session given.
async function sign_in_on_site(b, session, url, name, password) {
    const evaluate = (expression) =>
        b.send('Runtime.evaluate', {expression, awaitPromise : true, returnByValue : true}, session);
    await b.send('Page.enable', {}, session);
    const loaded = () => new Promise((resolve) => b.on('Page.loadEventFired', resolve));
    let next = loaded();
    await b.send('Page.navigate', {url : `${url}/`}, session);
    await next;
    next = loaded();
    await evaluate(`(() => {
        const form = document.querySelector('form[action="/signin"]');
        form.username.value = ${JSON.stringify(name)};
        form.password.value = ${JSON.stringify(password)};
        form.requestSubmit();
    })()`);
    await next;
    const shown = (await evaluate('document.body.innerText')).result.value;
    if (!shown.includes(`Signed in on the site as ${name}`))
        throw new Error(`the site's page does not show ${name} signed in:\n${shown}`);
}

async function open_game(b, service) {
    await b.open(`${service.url}/kelvano/play/kelvano.html`);
    await b.wait_first_frame(120000);
}

async function until_ok(what, test, timeout_ms = 30000) {
    const started = Date.now();
    for (;;) {
        const value = await test();
        if (value) return value;
        if (Date.now() - started > timeout_ms) throw new Error(`timed out waiting until ${what}`);
        await sleep(250);
    }
}

// Chromium's helpers may still write into its profile folder for a moment after it ends; a folder
// left in the temporary folder is no failure of the game.
async function close(b) {
    try {
        await b.close();
    } catch (e) {
        console.error(`note: ${e.message}`);
    }
}

async function launch() {
    const b = await browser.launch();
    // The QA build takes the service named by the page: the page's own origin.
    await b.page('Page.addScriptToEvaluateOnNewDocument',
                 {source : 'window.KELVANO_SESSION_QA = {origin: location.origin};'});
    return b;
}

async function signed_in_from_the_site(service, step) {
    const b = await launch();
    try {
        const me = watch_me(b);
        await sign_in_on_site(b, b.session, service.url, 'ayla', 'ayla-password');
        await open_game(b, service);
        // No typing: the site's sign-in is taken over at start, and the account's own profile is made.
        await until_ok('"me" answers for the site\'s sign-in', async () => me.includes(200));
        const id = (await service_me(service, 'ayla', 'ayla-password')).user.id;
        await until_ok('the account\'s profile is in the browser\'s storage',
                       () => b.stored_file(`Kayitlar-en-tr/accounts/${id}/profile.json`));
        await sleep(1500);
        await b.screenshot(path.join(out_dir, 'online_age_gate.png'));
        // The age gate (a new account has no birth date), the picker, then the market's first step.
        for (const [x, y] of [[ 602, 434 ], [ 544, 500 ], [ 798, 434 ], [ 787, 500 ], [ 994, 434 ],
                              [ 603, 162 ], [ 799, 537 ]]) {
            await b.click(x, y);
            await sleep(300);
        }
        await sleep(2500);
        await b.key('Enter', 'Enter', 13, '\r');
        await sleep(2500);
        await b.screenshot(path.join(out_dir, 'online_lobby.png'));
        // The lobby opens after the picker; back to the town, then the market.
        await b.click(...BACK_TO_TOWN);
        await sleep(1000);
        await b.click(350, 470);
        await sleep(9000);
        await b.click(355, 500 + 62 * step.correct);
        await sleep(1000);
        await b.screenshot(path.join(out_dir, 'online_conversation.png'));
        const answered = await until_ok('the right answer reaches the service', async () => {
            const cloud = await service_me(service, 'ayla', 'ayla-password');
            return cloud.score > 0 ? cloud : null;
        });
        await b.screenshot(path.join(out_dir, 'online_answered.png'));
        // Nothing of the session in the save folder: only the queue of events (now sent).
        const pending = await b.stored_file(`Kayitlar-en-tr/accounts/${id}/pending-en-tr.json`);
        if (pending && pending.includes('token')) throw new Error(`a token in the save folder: ${pending}`);

        // A reload keeps the site's sign-in.
        const before = me.length;
        await b.reload();
        await b.wait_first_frame(120000);
        await until_ok('"me" answers again after the reload', async () => me.slice(before).includes(200));
        if (me.slice(before).includes(401)) throw new Error(`signed out by the reload: ${me}`);
        await sleep(2000);
        await b.screenshot(path.join(out_dir, 'online_after_reload.png'));

        // Sign-out in the game ends the site's session: the site's page asks for a sign-in again.
        await b.click(...SETTINGS);
        await sleep(1500);
        const session = async () => (await b.page('Network.getCookies', {
                                        urls : [ service.url ]
                                    })).cookies.find((c) => c.name === 'kelvano_session');
        const held = await session();
        if (!held || !held.httpOnly || held.sameSite !== 'Strict')
            throw new Error(
                `the site's session cookie is not HttpOnly and SameSite=Strict: ${JSON.stringify(held)}`);
        await b.click(...MY_ACCOUNT);
        await sleep(1500);
        await b.screenshot(path.join(out_dir, 'online_account.png'));
        await b.click(...SIGN_OUT);
        await until_ok('the sign-out ends the site\'s session', async () => !(await session()));
        await sleep(1500);
        await b.screenshot(path.join(out_dir, 'online_signed_out.png'));
        // Ended in the service too, not only forgotten by the browser.
        const refused = await call(`${service.url}/kelvano/api/index.php?action=me&pair=en-tr`, 'GET', null,
                                   null, `kelvano_session=${held.value}`);
        if (refused.error !== 'login_required')
            throw new Error(`the old session still signs in: ${JSON.stringify(refused)}`);
        return answered.score;
    } finally {
        fs.writeFileSync(path.join(out_dir, 'online_console.log'), b.console.join('\n') + '\n');
        await close(b);
    }
}

async function signed_out_then_checked_again(service) {
    const b = await launch();
    try {
        const me = watch_me(b);
        await open_game(b, service);
        await until_ok('"me" is refused without a site sign-in', async () => me.includes(401));
        await sleep(2000);
        await b.screenshot(path.join(out_dir, 'online_login_required.png'));

        // Signed in on the site in another tab of the same browser, then checked again in the game.
        const {targetId} = await b.send('Target.createTarget', {url : 'about:blank'});
        const {sessionId} = await b.send('Target.attachToTarget', {targetId, flatten : true});
        await sign_in_on_site(b, sessionId, service.url, 'deniz', 'deniz-password');
        await b.send('Target.activateTarget', {
            targetId : (await b.send('Target.getTargets'))
                           .targetInfos.find((t) => t.type === 'page' && t.url.includes('kelvano.html'))
                           .targetId
        });
        const id = (await service_me(service, 'deniz', 'deniz-password')).user.id;
        await b.click(...CHECK_SITE_AGAIN);
        await until_ok('"Check website session again" signs in', async () => me.includes(200));
        await until_ok('the account\'s profile is in the browser\'s storage',
                       () => b.stored_file(`Kayitlar-en-tr/accounts/${id}/profile.json`));
        await sleep(1500);
        await b.screenshot(path.join(out_dir, 'online_checked_again.png'));
    } finally {
        fs.writeFileSync(path.join(out_dir, 'online_console_signed_out.log'), b.console.join('\n') + '\n');
        await close(b);
    }
}

async function main() {
    const step = market_first_step(web_dir);
    const service = await start_service();
    try {
        const score = await signed_in_from_the_site(service, step);
        await signed_out_then_checked_again(service);
        console.log(
            `PASS: signed in from the site without typing, a right answer on the service (score ${score}), ` +
            `kept over a reload, ended by sign-out; "Check website session again" after a site sign-in (${out_dir})`);
    } finally {
        service.stop();
    }
}

main().catch((e) => {
    console.error(`FAIL: ${e.stack || e}`);
    process.exit(1);
});

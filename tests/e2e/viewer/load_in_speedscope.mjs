// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// Loads a trace file into speedscope's own page in headless Chromium, as a user who opens it
// there would, and prints what the page said and showed as JSON on stdout:
// {"warnings": [the console's warnings and errors], "profiles": [the names of the profiles]}.
//
//   node load_in_speedscope.mjs TRACE.json [CHROMIUM]
//
// With VIEWER_SCREENSHOT=PATH it also saves a picture of the page at PATH, showing the profile
// of the thread VIEWER_THREAD names (as "runner"), its first steps zoomed in.

import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { dirname, extname, join, normalize } from "node:path";
import puppeteer from "puppeteer-core";

const [tracePath, chromium = "/usr/bin/chromium"] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const release = join(dirname(require.resolve("speedscope/package.json")), "dist", "release");

// speedscope fetches a profile named in its address only from an http page: serve both.
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    try {
        const body =
            path === "/trace.json"
                ? readFileSync(tracePath)
                : readFileSync(join(release, normalize(path).replace(/^(\.\.[/\\])+/, "")));
        response.writeHead(200, { "Content-Type": types[extname(path)] ?? "application/octet-stream" });
        response.end(body);
    } catch {
        response.writeHead(404);
        response.end();
    }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const port = server.address().port;

// The page with the profile of the thread named shown, at the scale of a few of its steps.
async function screenshot(page, thread) {
    const shown = () => page.evaluate(() => document.body.innerText);
    // "n" shows the next profile; the toolbar names the one shown.
    for (let i = 0; i < 64 && !(await shown()).includes(`, ${thread} (tid`); ++i) {
        await page.keyboard.press("n");
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    if (!(await shown()).includes(`, ${thread} (tid`)) throw new Error(`no profile of ${thread}`);
    await page.mouse.move(200, 300);
    await page.keyboard.down("Control");
    for (let i = 0; i < 2; ++i) await page.mouse.wheel({ deltaY: -40 });
    await page.keyboard.up("Control");
    await new Promise((resolve) => setTimeout(resolve, 500));
    await page.screenshot({ path: process.env.VIEWER_SCREENSHOT });
}

const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    // speedscope draws with WebGL: software WebGL, as there is no GPU.
    args: [
        "--no-sandbox",
        "--no-first-run",
        "--use-angle=swiftshader",
        "--enable-unsafe-swiftshader",
        "--user-data-dir=" + process.env.VIEWER_PROFILE_DIR,
    ],
});
const warnings = [];
try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 600 });
    page.on("console", (message) => {
        if (message.type() === "warn" || message.type() === "error")
            warnings.push(message.text());
    });
    page.on("pageerror", (error) => warnings.push(String(error)));
    page.on("dialog", async (dialog) => {
        warnings.push("dialog: " + dialog.message());
        await dialog.dismiss();
    });
    await page.goto(`http://127.0.0.1:${port}/index.html#profileURL=/trace.json`);
    // Loaded once the toolbar names the profile shown with its place among the others.
    await page.waitForFunction(() => /\(\d+\/\d+\)/.test(document.body.innerText), {
        timeout: 120000,
    });
    // The toolbar's list of profiles, one a thread, each as "PROCESS (pid P), THREAD (tid T)".
    const profiles = await page.evaluate(() =>
        Array.from(document.querySelectorAll("tr[title]"), (row) => row.title),
    );
    if (await page.evaluate(() => document.body.innerText.includes("Something went wrong")))
        warnings.push("the page says: Something went wrong");
    if (process.env.VIEWER_SCREENSHOT) await screenshot(page, process.env.VIEWER_THREAD ?? "main");
    process.stdout.write(JSON.stringify({ warnings, profiles }) + "\n");
} finally {
    await browser.close();
    server.close();
}

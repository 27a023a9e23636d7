// Figures for the developer's guide, not a test: steps a second at max on the batch page and on the
// interactive page against the native morvik-render (medians of five rounds), the time from navigation to the first text
// on the screen, and the sizes of the modules. Usage (after scripts/test.sh web):
//   MORVIK_SITE=build-web/site MORVIK_RENDER=build/morvik-render node tests/web/measure.mjs
// (MORVIK_MEASURE_CASES="type 4" measures only the cases whose names hold it)
import { execFileSync } from "node:child_process";
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { launchBrowser, requirements, serve, waitForState, waitForText } from "./lib.mjs";

const CASES = [
    { name: "type 0", query: "type=0", command: "/T0", args: ["--type", "0"], steps: 200_000_000 },
    { name: "type 2 x 5", query: "type=2&x=5&y=5", command: "/T2 /X5 /Y5", args: ["--type", "2", "--x", "5", "--y", "5"], steps: 50_000_000 },
    { name: "type 4 x 5", query: "type=4&x=5&y=5", command: "/T4 /X5 /Y5", args: ["--type", "4", "--x", "5", "--y", "5"], steps: 20_000_000 },
    { name: "type 4 x 40", query: "type=4&x=40&y=40", command: "/T4 /X40 /Y40", args: ["--type", "4", "--x", "40", "--y", "40"], steps: 20_000_000 },
];
// MORVIK_MEASURE_CASES=type 4 (a part of the names) measures only those cases.
const chosen = CASES.filter(({ name }) => name.includes(process.env.MORVIK_MEASURE_CASES ?? ""));
const ROUNDS = 5;

const { site, chromium } = await requirements({ render: true });
const { server, address } = await serve(site);
const browser = await launchBrowser(chromium);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

try {
    const page = await browser.newPage();
    for (const { name, query, command, args, steps } of chosen) {
        const batch = [], interactive = [], native = [];
        for (let round = 0; round < ROUNDS; ++round) {
            await page.goto(`${address}/render.html?${query}&steps=${steps}`);
            await waitForState(page, "done", 300000);
            batch.push(Number(await page.evaluate(() => document.body.dataset.stepsPerSecond)));

            await page.goto(`${address}/?cmd=${encodeURIComponent(command)}&speed=max`);
            await waitForText(page, "Any Key to Plot Picture");
            await page.keyboard.press("Enter");
            await page.waitForFunction(() => document.body.dataset.mode === "graphics");
            await page.waitForTimeout(3000);
            await page.keyboard.press("x");
            await waitForState(page, "ended");
            const { steps: painted, elapsedMs } = await page.evaluate(() => document.body.dataset);
            interactive.push(Number(painted) / (Number(elapsedMs) / 1000));

            const stats = execFileSync(process.env.MORVIK_RENDER,
                [...args, "--steps", String(steps), "--stats", "--quiet", "-o", "/tmp/morvik-measure.tga"]);
            native.push(Number(stats.toString().match(/([0-9,]+) steps per second/)[1].replaceAll(",", "")));
        }
        // The ratios are taken round by round, each page against the native run beside it, so
        // that a busy spell of a shared machine moves both sides of a ratio.
        const pageRatios = interactive.map((rate, k) => rate / native[k]);
        const batchRatios = batch.map((rate, k) => rate / native[k]);
        const [b, i, n] = [median(batch), median(interactive), median(native)];
        console.log(`${name}: batch page ${(b / 1e6).toFixed(1)} M/s, page at max ` +
            `${(i / 1e6).toFixed(1)} M/s, native ${(n / 1e6).toFixed(1)} M/s (medians of ` +
            `${ROUNDS}); page / native ${median(pageRatios).toFixed(2)} (rounds ` +
            `${pageRatios.map((r) => r.toFixed(2)).join(", ")}), batch page / native ` +
            `${median(batchRatios).toFixed(2)}`);
    }

    const firstText = [];
    for (let round = 0; round < 5; ++round) {
        const context = await browser.newContext();
        const fresh = await context.newPage();
        await fresh.goto(`${address}/?cmd=/T0`);
        await waitForText(fresh, "Any Key to Plot Picture");
        firstText.push(Number(await fresh.evaluate(() => document.body.dataset.firstTextMs)));
        await context.close();
    }
    console.log(`navigation to the first text (fresh profile, local server): median ` +
        `${median(firstText).toFixed(0)} ms of ${firstText.map((ms) => ms.toFixed(0)).join(", ")}`);

    for (const file of ["morvik.wasm", "morvik.js", "render.wasm", "render.js"]) {
        const path = join(site, file);
        console.log(`${file}: ${statSync(path).size} bytes, ${gzipSync(readFileSync(path)).length} gzipped`);
    }
} finally {
    await browser.close();
    server.close();
}

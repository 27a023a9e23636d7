// Shared pieces of the browser tests: the built site served on 127.0.0.1, headless Chromium
// through playwright-core, the native morvik-render to compare with, and a small PNG reader.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { inflateSync } from "node:zlib";

export const SKIP = 77;
const CHROMIUM = process.env.MORVIK_CHROMIUM || "/usr/bin/chromium";
// The flags of a set-up that is known to work on this kind of machine; playwright adds its own
// fresh profile directory and --headless.
const CHROMIUM_FLAGS = [
    "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync",
];

// Headless Chromium; its sandbox cannot run as root, so only then does playwright turn it off
// (with --no-sandbox).
export function launchBrowser(chromium) {
    return chromium.launch({
        executablePath: CHROMIUM, args: CHROMIUM_FLAGS, chromiumSandbox: process.getuid() !== 0,
    });
}

class TestFailure extends Error {}

export function fail(message) {
    throw new TestFailure(message);
}

export function check(condition, message) {
    if (!condition) fail(message);
}

// Skips (exit 77) when there is no Chromium; the built site and the native renderer are needed.
export async function requirements({ render = false, morvik = false } = {}) {
    if (!existsSync(CHROMIUM)) {
        console.log(`skip: no Chromium at ${CHROMIUM} (install the chromium package, or set ` +
            "MORVIK_CHROMIUM)");
        process.exit(SKIP);
    }
    const site = process.env.MORVIK_SITE;
    const problems = [];
    if (!site || !existsSync(join(site, "morvik.js")))
        problems.push(`MORVIK_SITE (${site}) holds no built page: run scripts/build-web.sh`);
    if (render && !existsSync(process.env.MORVIK_RENDER ?? ""))
        problems.push(`MORVIK_RENDER (${process.env.MORVIK_RENDER}) is not the native morvik-render`);
    if (morvik && !existsSync(process.env.MORVIK ?? ""))
        problems.push(`MORVIK (${process.env.MORVIK}) is not the native morvik`);
    let chromium = null;
    try {
        ({ chromium } = await import("playwright-core"));
    } catch (error) {
        problems.push(`playwright-core is missing (npm ci in tests/web): ${error.message}`);
    }
    if (problems.length > 0) {
        console.error(`FAIL: ${problems.join("; ")}`);
        process.exit(1);
    }
    return { site, chromium };
}

const TYPES = {
    ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
    ".wasm": "application/wasm",
};

// Serves the site's files; resolves to the server and its address.
export function serve(site) {
    const server = createServer((request, response) => {
        const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
        const file = join(site, path === "/" ? "index.html" : path);
        if (!file.startsWith(site) || !existsSync(file)) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
        response.end(readFileSync(file));
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () =>
        resolve({ server, address: `http://127.0.0.1:${server.address().port}` })));
}

// The whole test: the site served, a browser and one page; `body(page, address, openPage)`
// checks, and everything is closed however it ends. `openPage(contextOptions)` opens another
// page in a context of its own (a viewport, touch), whose errors count too. Exit status 0 when it
// passes, 1 when it fails.
export async function runTest(options, body) {
    const { site, chromium } = await requirements(options);
    const { server, address } = await serve(site);
    const browser = await launchBrowser(chromium);
    const pageErrors = [];
    const openPage = async (contextOptions = {}) => {
        const context = await browser.newContext({ acceptDownloads: true, ...contextOptions });
        const page = await context.newPage();
        page.on("pageerror", (error) => pageErrors.push(error.message));
        page.on("console", (entry) => {
            if (entry.type() === "error") pageErrors.push(entry.text());
        });
        return page;
    };
    try {
        await body(await openPage(), address, openPage);
        check(pageErrors.length === 0, `errors in the page: ${pageErrors.join("; ")}`);
        console.log("pass");
    } catch (error) {
        console.error(error instanceof TestFailure ? `FAIL: ${error.message}` : error);
        process.exitCode = 1;
    } finally {
        await browser.close();
        server.close();
    }
}

// Runs the native morvik-render with these arguments and returns the file it wrote.
export function nativeRender(args, extension) {
    const work = mkdtempSync(join(tmpdir(), "morvik-web-"));
    try {
        const file = join(work, `out.${extension}`);
        execFileSync(process.env.MORVIK_RENDER, [...args, "--quiet", "-o", file]);
        return readFileSync(file);
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
}

// The one error line of a native morvik-render run that fails.
export function nativeRenderError(args) {
    try {
        execFileSync(process.env.MORVIK_RENDER, [...args, "--quiet", "-o", "/dev/null.tga"],
            { stdio: ["ignore", "ignore", "pipe"] });
    } catch (error) {
        return error.stderr.toString().trimEnd();
    }
    fail(`morvik-render ${args.join(" ")} did not fail`);
}

// The native morvik with this command line and standard input, its transcript as lines.
// The transcript of a native run; a run that ends with a failure report (status 1) has one too.
export function nativeTranscript(args, input = "") {
    const run = spawnSync(process.env.MORVIK, args, { input, env: { PATH: process.env.PATH } });
    if (run.error) throw run.error;
    if (run.status !== 0 && run.status !== 1) throw new Error(`morvik ${args}: status ${run.status}`);
    return run.stdout.toString("latin1").split("\n");
}

// The text screen's 25 rows as the page shows them.
export async function screenRows(page) {
    return (await page.locator("#screen").textContent()).split("\n");
}

export async function waitForText(page, text, timeout = 20000) {
    await page.waitForFunction((wanted) =>
        document.getElementById("screen").textContent.includes(wanted), text, { timeout });
}

export async function waitForState(page, state, timeout = 60000) {
    await page.waitForFunction((wanted) => document.body.dataset.state === wanted, state,
        { timeout });
}

// Clicks the download link of that name and returns the file's bytes.
export async function download(page, name) {
    const link = page.locator("#downloads a", { hasText: name });
    const [file] = await Promise.all([page.waitForEvent("download"), link.click()]);
    check(file.suggestedFilename() === name,
        `the download is named ${file.suggestedFilename()}, not ${name}`);
    return readFileSync(await file.path());
}

// A PNG's pixels as RGBA, 8-bit gray, RGB, RGBA or indexed (the formats the browser's
// screenshots and morvik-render write).
export function readPng(bytes) {
    check(bytes.subarray(1, 4).toString() === "PNG", "not a PNG file");
    let at = 8, width = 0, height = 0, colourType = 0, depth = 0, palette = null;
    const data = [];
    while (at < bytes.length) {
        const length = bytes.readUInt32BE(at);
        const type = bytes.subarray(at + 4, at + 8).toString();
        const chunk = bytes.subarray(at + 8, at + 8 + length);
        if (type === "IHDR") {
            width = chunk.readUInt32BE(0);
            height = chunk.readUInt32BE(4);
            depth = chunk[8];
            colourType = chunk[9];
            check(chunk[12] === 0, "interlaced PNG");
        } else if (type === "PLTE") {
            palette = chunk;
        } else if (type === "IDAT") {
            data.push(chunk);
        }
        at += 12 + length;
    }
    check(depth === 8, `PNG depth ${depth}`);
    const channels = { 0: 1, 2: 3, 3: 1, 6: 4 }[colourType];
    const raw = inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const rows = Buffer.alloc(stride * height);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        for (let x = 0; x < stride; ++x) {
            const value = raw[y * (stride + 1) + 1 + x];
            const left = x >= channels ? rows[y * stride + x - channels] : 0;
            const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
            const upLeft = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
            const paeth = () => {
                const p = left + up - upLeft;
                const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
                return a <= b && a <= c ? left : b <= c ? up : upLeft;
            };
            const predictor = [0, left, up, (left + up) >> 1, filter === 4 ? paeth() : 0][filter];
            rows[y * stride + x] = (value + predictor) & 0xFF;
        }
    }
    const rgba = Buffer.alloc(width * height * 4);
    for (let k = 0; k < width * height; ++k) {
        const px = rows.subarray(k * channels, (k + 1) * channels);
        const colour = colourType === 3 ? palette.subarray(px[0] * 3, px[0] * 3 + 3)
            : channels <= 2 ? [px[0], px[0], px[0]] : px;
        rgba[4 * k] = colour[0];
        rgba[4 * k + 1] = colour[1];
        rgba[4 * k + 2] = colour[2];
        rgba[4 * k + 3] = channels === 4 ? px[3] : 255;
    }
    return { width, height, rgba };
}

// The pixels of a 24-bit TARGA file (bottom row first) as RGBA, top row first.
export function readTarga(bytes) {
    const width = bytes.readUInt16LE(12), height = bytes.readUInt16LE(14);
    const rgba = Buffer.alloc(width * height * 4);
    for (let row = 0; row < height; ++row) {
        const y = height - 1 - row;
        for (let x = 0; x < width; ++x) {
            const at = 18 + 3 * (row * width + x), out = 4 * (y * width + x);
            rgba[out] = bytes[at + 2];
            rgba[out + 1] = bytes[at + 1];
            rgba[out + 2] = bytes[at];
            rgba[out + 3] = 255;
        }
    }
    return { width, height, rgba };
}

// The first pixel where two RGBA pictures differ, or null.
export function firstDifference(a, b) {
    if (a.width !== b.width || a.height !== b.height)
        return `sizes ${a.width}x${a.height} and ${b.width}x${b.height}`;
    for (let k = 0; k < a.rgba.length; k += 4) {
        if (a.rgba.compare(b.rgba, k, k + 4, k, k + 4) !== 0) {
            const x = (k / 4) % a.width, y = Math.floor(k / 4 / a.width);
            return `pixel (${x}, ${y}): ${[...a.rgba.subarray(k, k + 4)]} and ` +
                `${[...b.rgba.subarray(k, k + 4)]}`;
        }
    }
    return null;
}

// A PNG's text chunks (tEXt), keyword to text.
export function pngTexts(bytes) {
    const texts = {};
    for (let at = 8; at < bytes.length;) {
        const length = bytes.readUInt32BE(at);
        if (bytes.subarray(at + 4, at + 8).toString() === "tEXt") {
            const body = bytes.subarray(at + 8, at + 8 + length);
            const nul = body.indexOf(0);
            texts[body.subarray(0, nul).toString("latin1")] = body.subarray(nul + 1).toString("latin1");
        }
        at += 12 + length;
    }
    return texts;
}

// The native morvik-render's standard output with these arguments, run in `work`; a run that
// fails gives its status and standard error instead.
export function nativeRenderRun(args, work) {
    const run = spawnSync(process.env.MORVIK_RENDER, [...args], { cwd: work });
    if (run.error) throw run.error;
    return { status: run.status, stdout: run.stdout.toString(), stderr: run.stderr.toString() };
}

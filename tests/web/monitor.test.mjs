// The page as one monitor on a desktop, a laptop and an upright phone: the whole 4:3 screen and
// its hint inside the viewport with nothing to scroll; what it shows, read from screenshots, at
// the prompt (the text screen's rows where the text says, black where it is blank), while
// painting and after (the picture as morvik-render paints it after the steps the page reports);
// a tap on the phone starts and ends the painting and leaves no tint over the screen, and the
// picture offered equals morvik-render's; every text row inside the monitor, also for a run
// started from the form; a failure report stands over the picture, which stays on the other
// rows, and a tap or a key answers it.
import {
    check, download, nativeRender, nativeRenderError, nativeTranscript, readPng, runTest, screenRows,
    waitForState, waitForText,
} from "./lib.mjs";

const SIZES = [
    { name: "1920 x 1080", viewport: { width: 1920, height: 1080 } },
    { name: "1366 x 768", viewport: { width: 1366, height: 768 } },
    { name: "390 x 844 phone", viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true },
];
const COMMAND = ["/T4", "/X40", "/Y40"];
const RENDER_ARGS = ["--type", "4", "--x", "40", "--y", "40"];
// Slow enough that a screenshot mostly falls between two steps, even on a busy machine.
const SPEED = 1;
const ROWS = 25, COLUMNS = 80;

const lit = (image, x, y) => {
    const k = 4 * (y * image.width + x);
    return Math.max(image.rgba[k], image.rgba[k + 1], image.rgba[k + 2]) > 60;
};

// The monitor's screenshot as a PNG file, one image pixel a CSS pixel.
async function monitorShot(page) {
    const box = await page.locator("#monitor").boundingBox();
    // The whole pixels inside the box.
    const [left, top] = [Math.ceil(box.x), Math.ceil(box.y)];
    const clip = { x: left, y: top, width: Math.floor(box.x + box.width) - left,
        height: Math.floor(box.y + box.height) - top };
    return page.screenshot({ clip });
}

// Each text row's band (its middle, clear of the rows around it): the columns from its first to
// its last lit pixel (both null for a dark band), and the first pixel that is not black.
function bandsOfRows(shot, rows) {
    const cellHeight = shot.height / ROWS;
    return rows.map((row) => {
        const band = { first: null, last: null, notBlack: null };
        const top = Math.ceil((row + 0.15) * cellHeight), bottom = Math.floor((row + 0.9) * cellHeight);
        for (let y = top; y < bottom; ++y) {
            for (let x = 0; x < shot.width; ++x) {
                const k = 4 * (y * shot.width + x);
                if (band.notBlack === null && Math.max(...shot.rgba.subarray(k, k + 3)) > 0)
                    band.notBlack = `(${[...shot.rgba.subarray(k, k + 3)]}) at (${x}, ${y})`;
                if (!lit(shot, x, y)) continue;
                band.first = band.first === null ? x : Math.min(band.first, x);
                band.last = band.last === null ? x : Math.max(band.last, x);
            }
        }
        return band;
    });
}

// Each of these rows is lit where the page's text has characters, from its first to its last
// one (within a character cell), and black where the text is blank: nothing lies over the
// screen, neither a tap's highlight nor a selection.
function checkTextShown(shot, text, rows, what) {
    const cellWidth = shot.width / COLUMNS;
    bandsOfRows(shot, rows).forEach((band, k) => {
        const line = text[rows[k]];
        const first = line.search(/\S/), last = line.trimEnd().length - 1;
        if (first < 0) {
            check(band.notBlack === null, `${what}: row ${rows[k] + 1} is blank but shows ${band.notBlack}`);
            return;
        }
        check(band.first !== null, `${what}: row ${rows[k] + 1} ('${line.trim()}') is dark`);
        check(band.first >= (first - 1) * cellWidth && band.first <= (first + 1) * cellWidth &&
            band.last >= last * cellWidth && band.last <= (last + 2) * cellWidth,
            `${what}: row ${rows[k] + 1} is lit from x ${band.first} to ${band.last}, its text ` +
            `stands in columns ${first + 1} to ${last + 1} of ${cellWidth.toFixed(1)} pixels`);
    });
}

// Every screenshot pixel of these rows (all when none are given) has the colour of the picture
// pixel it shows, scaled to the monitor, or of a neighbour (where the scaling rounds a border).
function checkPictureShown(shot, picture, what, rows = null) {
    const cellHeight = shot.height / ROWS;
    const colourAt = (x, y) => {
        const k = 4 * (Math.min(Math.max(y, 0), picture.height - 1) * picture.width +
            Math.min(Math.max(x, 0), picture.width - 1));
        return picture.rgba.subarray(k, k + 3);
    };
    for (let y = 0; y < shot.height; ++y) {
        if (rows && !rows.includes(Math.floor(y / cellHeight))) continue;
        const py = Math.floor((y + 0.5) * picture.height / shot.height);
        for (let x = 0; x < shot.width; ++x) {
            const px = Math.floor((x + 0.5) * picture.width / shot.width);
            const k = 4 * (y * shot.width + x);
            const shown = shot.rgba.subarray(k, k + 3);
            let matches = false;
            for (let dy = -1; dy <= 1 && !matches; ++dy)
                for (let dx = -1; dx <= 1 && !matches; ++dx)
                    matches = shown.compare(colourAt(px + dx, py + dy)) === 0;
            check(matches, `${what}: screen pixel (${x}, ${y}) is ${[...shown]}, picture pixel ` +
                `(${px}, ${py}) is ${[...colourAt(px, py)]}`);
        }
    }
}

// The monitor and the hint lie inside the viewport, the monitor 4:3, and the page does not scroll.
async function checkFits(page, name) {
    const { monitor, hint, scroll, viewport } = await page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
        const root = document.documentElement;
        return { monitor: box("monitor"), hint: box("hint"),
            scroll: { width: root.scrollWidth, height: root.scrollHeight },
            viewport: { width: innerWidth, height: innerHeight } };
    });
    for (const [what, b] of [["the monitor", monitor], ["the hint", hint]])
        check(b.left >= 0 && b.top >= 0 && b.right <= viewport.width && b.bottom <= viewport.height,
            `${name}: ${what} at (${b.left}, ${b.top})-(${b.right}, ${b.bottom}) is not inside the ` +
            `viewport ${viewport.width} x ${viewport.height}`);
    check(Math.abs(monitor.width * 3 - monitor.height * 4) < 3,
        `${name}: the monitor is ${monitor.width} x ${monitor.height}, not 4:3`);
    // As large as the display allows: the full width of a phone, most of a wide display's height.
    check(monitor.width >= viewport.width * 0.95 || monitor.height >= viewport.height * 0.8,
        `${name}: the monitor is only ${monitor.width} x ${monitor.height}`);
    check(scroll.width <= viewport.width && scroll.height <= viewport.height,
        `${name}: the page is ${scroll.width} x ${scroll.height}, it scrolls`);
}

// The page's box of each text row that holds characters (null for one that holds none), as it
// stands on the page, scaled: across, its characters' extent; down, its line (the characters'
// extent is taller, and the line's middle); with the monitor's box and the viewport.
async function rowBoxes(page) {
    return page.evaluate((rowCount) => {
        const screen = document.getElementById("screen");
        const lineHeight = parseFloat(getComputedStyle(screen).lineHeight) *
            screen.getBoundingClientRect().height / screen.offsetHeight;
        const rows = Array(rowCount).fill(null);
        const walker = document.createTreeWalker(screen, NodeFilter.SHOW_TEXT);
        let row = 0;
        for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
            const lines = node.textContent.split("\n");
            let at = 0;
            lines.forEach((line, k) => {
                if (k > 0) ++row;
                if (line.length > 0) {
                    const range = document.createRange();
                    range.setStart(node, at);
                    range.setEnd(node, at + line.length);
                    const extent = range.getBoundingClientRect();
                    const middle = (extent.top + extent.bottom) / 2;
                    const r = { left: extent.left, right: extent.right,
                        top: middle - lineHeight / 2, bottom: middle + lineHeight / 2 };
                    const b = rows[row];
                    rows[row] = b === null ? r
                        : { left: Math.min(b.left, r.left), top: Math.min(b.top, r.top),
                            right: Math.max(b.right, r.right), bottom: Math.max(b.bottom, r.bottom) };
                }
                at += line.length + 1;
            });
        }
        return { rows, monitor: document.getElementById("monitor").getBoundingClientRect().toJSON(),
            viewport: { width: innerWidth, height: innerHeight } };
    }, ROWS);
}

// Every row of the text (or these rows) lies inside the monitor and the viewport: the text is
// fitted to the monitor, not cut off at its right or bottom. A row's middle may lie a pixel of
// the unscaled text off the line's (the font's ascent and descent are rounded apart).
async function checkRowsInside(page, what, only = null) {
    const { rows, monitor, viewport } = await rowBoxes(page);
    rows.forEach((b, row) => {
        if (b === null || (only && !only.includes(row))) return;
        const across = 0.5, down = (b.bottom - b.top) / 16;
        check(b.left >= monitor.left - across && b.right <= monitor.right + across &&
            b.top >= monitor.top - down && b.bottom <= monitor.bottom + down &&
            b.left >= -across && b.right <= viewport.width + across &&
            b.top >= -down && b.bottom <= viewport.height + down,
            `${what}: row ${row + 1} at (${b.left}, ${b.top})-(${b.right}, ${b.bottom}) is not inside ` +
            `the monitor at (${monitor.left}, ${monitor.top})-(${monitor.right}, ${monitor.bottom}) ` +
            `and the viewport ${viewport.width} x ${viewport.height}`);
    });
    check(rows.filter((b) => b !== null).length > 0, `${what}: the screen holds no text`);
}

// morvik-render's picture after these steps as the screen shows it: its file holds 4 c for a
// 6-bit component c, the screen (c * 255 + 31) / 63.
function pictureAfter(steps, args = RENDER_ARGS) {
    const picture = readPng(nativeRender([...args, "--steps", String(steps)], "png"));
    picture.rgba = picture.rgba.map((stored, k) =>
        k % 4 === 3 ? stored : Math.floor(((stored / 4) * 255 + 31) / 63));
    return picture;
}

// A screenshot of the text screen, its rows, and those of them that did not change while it was
// taken (the prompt's row of dots grows by one a moment).
async function textShot(page) {
    const rows = await screenRows(page);
    const shot = await monitorShot(page);
    const later = await screenRows(page);
    return { shot: readPng(shot), rows,
        steady: [...rows.keys()].filter((row) => rows[row] === later[row]) };
}

// A screenshot while painting, with the steps its picture holds: one taken between two steps.
async function paintingShot(page) {
    for (let attempt = 0; attempt < 20; ++attempt) {
        const before = await page.evaluate(() => document.body.dataset.shownSteps);
        const shot = await monitorShot(page);
        const after = await page.evaluate(() => document.body.dataset.shownSteps);
        if (before !== undefined && before === after) return { shot: readPng(shot), steps: Number(before) };
        await page.waitForTimeout(50);
    }
    throw new Error("every screenshot fell on a step");
}

await runTest({ render: true, morvik: true }, async (firstPage, address, openPage) => {
    await firstPage.close();
    const transcript = nativeTranscript(COMMAND, "ab");
    // The native transcript's lines up to the prompt; the page places them on the screen's rows.
    const promptRows = transcript.slice(0, transcript.findIndex((line) => line.includes("Any Key")) + 1)
        .map((line) => line.trimEnd()).filter((line) => line !== "");
    const allRows = [...Array(ROWS).keys()];

    for (const { name, viewport, hasTouch = false, isMobile = false } of SIZES) {
        const page = await openPage({ viewport, hasTouch, isMobile });
        // The phone has no keyboard: taps start and end the painting.
        const press = hasTouch ? () => page.tap("#monitor") : () => page.keyboard.press("Enter");
        await page.goto(`${address}/?cmd=${encodeURIComponent(COMMAND.join(" "))}&speed=${SPEED}`);
        await waitForText(page, "Any Key to Plot Picture");
        await checkFits(page, name);
        const hint = await page.locator("#hint").textContent();
        check(/tap/.test(hint) && await page.locator("#hint").isVisible(), `${name}: the hint is '${hint}'`);

        const { shot: promptShot, rows: prompt, steady } = await textShot(page);
        const promptShown = prompt.slice(0, prompt.findIndex((row) => row.includes("Any Key")) + 1)
            .map((row) => row.trimEnd()).filter((row) => row !== "");
        check(promptShown.join("|") === promptRows.join("|"),
            `${name}: the prompt's text is '${promptShown.join("|")}', not '${promptRows.join("|")}'`);
        check(steady.length >= ROWS - 1, `${name}: rows ${steady} alone stood still at the prompt`);
        checkTextShown(promptShot, prompt, steady, `${name}, at the prompt`);
        await checkRowsInside(page, `${name}, at the prompt`);

        await press();
        await page.waitForFunction(() => Number(document.body.dataset.shownSteps) >= 2);
        await checkFits(page, `${name}, painting`);
        const { shot, steps } = await paintingShot(page);
        checkPictureShown(shot, pictureAfter(steps), `${name}, painting after ${steps} steps`);

        await press();
        await waitForState(page, "ended");
        const painted = Number(await page.evaluate(() => document.body.dataset.steps));
        const after = await screenRows(page);
        check(after.some((row) => row.includes("You did not specify a /Fsavename")),
            `${name}: the text after the painting is '${after.join("|")}'`);
        const { shot: afterShot, steady: afterSteady } = await textShot(page);
        check(afterSteady.length === ROWS, `${name}: the text changed after the run ended`);
        checkTextShown(afterShot, after, allRows, `${name}, after`);
        await checkFits(page, `${name}, after`);
        if (hasTouch) {
            // A tap that the ended run no longer takes still leaves the screen as it is.
            await press();
            checkTextShown(readPng(await monitorShot(page)), after, allRows, `${name}, tapped after`);
        }
        const targa = await download(page, "MORVIK.TGA");
        check(targa.equals(nativeRender([...RENDER_ARGS, "--steps", String(painted)], "tga")),
            `${name}: MORVIK.TGA differs from morvik-render's after ${painted} steps`);
        await page.context().close();
    }

    // Started from the form, at a phone's size and a laptop's: the text fitted to the monitor at
    // the prompt and when the walk leaves the 16-bit range at the same step as morvik-render's;
    // the report stands on its own rows over the picture of the steps before, and a tap or a key
    // answers it.
    const failed = Number(nativeRenderError(["--type", "1", "--x", "32767", "--steps", "1000000"])
        .match(/Overflow at step (\d+)/)[1]);
    for (const { name, viewport, hasTouch = false, isMobile = false } of [SIZES[2], SIZES[1]]) {
        const page = await openPage({ viewport, hasTouch, isMobile });
        const press = hasTouch ? () => page.tap("#monitor") : () => page.keyboard.press("Enter");
        await page.goto(`${address}/`);
        await page.fill("#command", "/T1 /X32767");
        if (hasTouch) await page.tap("#command-form button");
        else await page.press("#command", "Enter");
        await waitForText(page, "Any Key to Plot Picture");
        await checkFits(page, `${name}, from the form`);
        await checkRowsInside(page, `${name}, from the form, at the prompt`);
        const { shot: promptShot, rows: prompt, steady } = await textShot(page);
        checkTextShown(promptShot, prompt, steady, `${name}, from the form, at the prompt`);

        await press();
        await waitForText(page, "Hit any key to return to system");
        const rows = await screenRows(page);
        // The rows that stand over the picture.
        const reportRows = await page.evaluate(() => {
            const over = [];
            let row = 0;
            for (const node of document.getElementById("screen").childNodes) {
                if (node.nodeType === Node.TEXT_NODE) row += node.textContent.split("\n").length - 1;
                else if (node.classList.contains("over-picture")) over.push(row);
            }
            return over;
        });
        const what = `${name}, the report`;
        check(rows.some((row) => / in module /.test(row)), `${what}: none over the picture: '${rows.join("|")}'`);
        check(await page.evaluate(() => document.body.dataset.mode) === "graphics", `${what}: the picture is not shown`);
        check(Number(await page.evaluate(() => document.body.dataset.shownSteps)) === failed - 1,
            `${what}: the picture does not hold the ${failed - 1} steps before the failing one`);
        await checkRowsInside(page, what, reportRows);
        const shot = readPng(await monitorShot(page));
        checkTextShown(shot, rows, reportRows, what);
        checkPictureShown(shot, pictureAfter(failed - 1, ["--type", "1", "--x", "32767"]),
            `${what}, the picture around it`, allRows.filter((row) => !reportRows.includes(row) &&
                !reportRows.includes(row - 1) && !reportRows.includes(row + 1)));
        await page.waitForTimeout(300);
        await press();
        await waitForState(page, "ended");
        check(await page.evaluate(() => document.body.dataset.status) === "1", `${what}: the exit status is not 1`);
        await page.context().close();
    }
});

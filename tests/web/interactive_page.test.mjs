// A whole run on the page as a user makes it: the command line typed into the field, the start
// prompt, a key to start and one to stop, the picture on the canvas through the palette, the
// save offered as PIC.TGA, which equals morvik-render's file for the steps the page painted.
import {
    check, download, firstDifference, nativeRender, readPng, readTarga, runTest, screenRows,
    waitForState, waitForText,
} from "./lib.mjs";

// The gamma map stores 4 c for a 6-bit component c; the screen shows (c * 255 + 31) / 63.
const shownFromStored = (stored) => Math.floor(((stored / 4) * 255 + 31) / 63);

await runTest({ render: true }, async (page, address) => {
    await page.setViewportSize({ width: 1600, height: 1000 });
    // A run still painting when Enter starts the next one ends quietly and leaves no trace.
    await page.goto(`${address}/?cmd=/T4%20/X40%20/Y40%20/FOLD&speed=max`);
    await waitForText(page, "Any Key to Plot Picture");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.body.dataset.mode === "graphics");
    await page.fill("#speed", "30000");
    await page.fill("#command", "/t2 /x5 /y5 /fpic");
    await page.press("#command", "Enter");
    await waitForText(page, "Any Key to Plot Picture");

    const rows = await screenRows(page);
    check(rows.length === 25 && rows.every((row) => row.length === 80),
        `the screen is not 25 rows of 80 columns: ${rows.map((row) => row.length)}`);
    check(rows[6].trimEnd() === "Parsing command line.../T2 /X5 /Y5 /FPIC", `row 7 is '${rows[6]}'`);
    check(rows[11].trimEnd() === "The save file's name is PIC!", `row 12 is '${rows[11]}'`);
    const url = new URL(page.url());
    check(url.searchParams.get("cmd") === "/t2 /x5 /y5 /fpic" && url.searchParams.get("speed") === "30000",
        `the address does not carry the settings: ${page.url()}`);

    await page.keyboard.press("Space");
    await page.waitForFunction(() => document.body.dataset.mode === "graphics");
    await page.waitForTimeout(1500);
    await page.keyboard.press("ArrowDown");
    await waitForState(page, "ended");
    check((await screenRows(page))[0].trimEnd() === "Saved file as PIC.TGA", "no save report on row 1");

    const { steps, elapsedMs } = await page.evaluate(() => document.body.dataset);
    check(Number(steps) > 0, `the page reports ${steps} steps`);
    // The pace may fall behind on a busy machine, never run ahead of 30000 steps a second.
    check(Number(steps) <= 30000 * (Number(elapsedMs) / 1000) * 1.2 + 1000,
        `${steps} steps in ${elapsedMs} ms is ahead of the pace`);

    const offered = await page.locator("#downloads a").allTextContents();
    check(offered.join() === "Download PIC.TGA,Download PIC.PNG", `the page offers ${offered}`);
    const targa = await download(page, "PIC.TGA");
    check(targa.length === 192018, `PIC.TGA has ${targa.length} bytes`);
    const args = ["--type", "2", "--x", "5", "--y", "5", "--steps", steps];
    check(targa.equals(nativeRender(args, "tga")), `PIC.TGA differs from morvik-render's after ${steps} steps`);
    const saved = readTarga(targa);
    const png = readPng(await download(page, "PIC.PNG"));
    check(firstDifference(png, saved) === null, "PIC.PNG holds other pixels than PIC.TGA");

    // The canvas holds the finished picture through the palette (the save's mark climbs column 0).
    const canvas = await page.evaluate(() => {
        const picture = document.getElementById("picture");
        const pixels = picture.getContext("2d").getImageData(0, 0, 320, 200).data;
        return { width: picture.clientWidth, height: picture.clientHeight, rendering: getComputedStyle(picture).imageRendering,
            pixels: Array.from(pixels) };
    });
    check(Math.abs(canvas.width * 3 - canvas.height * 4) < 2, `the canvas is ${canvas.width} x ${canvas.height}, not 4:3`);
    check(canvas.rendering === "pixelated", `the canvas is drawn '${canvas.rendering}'`);
    for (let y = 0; y < 200; ++y) {
        for (let x = 1; x < 320; ++x) {
            const k = 4 * (y * 320 + x);
            for (let c = 0; c < 3; ++c) {
                const wanted = shownFromStored(saved.rgba[k + c]);
                check(canvas.pixels[k + c] === wanted,
                    `canvas pixel (${x}, ${y}) component ${c} is ${canvas.pixels[k + c]}, not ${wanted}`);
            }
        }
    }
});

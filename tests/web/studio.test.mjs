// The studio's settings and colour cycling on both pages: the interactive page's palette, tone,
// generator and start (from its address into its form) paint the TARGA file that morvik-render
// paints with the same options; a bad one is one line; "Cycle colours" turns the canvas's
// palette over the picture's own indices (on the batch page exactly: index i shows the colour of
// entry (i + turn) mod 256, index 0 its own), a key or the button stops it and puts the still
// picture back, and the files offered are the same before and after.
import {
    check, download, nativeRender, runTest, waitForState, waitForText,
} from "./lib.mjs";

// The PLTE chunk of morvik-render's indexed PNG: the palette's 8-bit colours.
function pngPalette(bytes) {
    for (let at = 8; at < bytes.length;) {
        const length = bytes.readUInt32BE(at);
        if (bytes.subarray(at + 4, at + 8).toString() === "PLTE")
            return bytes.subarray(at + 8, at + 8 + length);
        at += 12 + length;
    }
    throw new Error("no palette");
}

// The canvas's pixels and how far its palette has turned, read at one moment.
const canvasNow = (page) => page.evaluate(() => {
    const canvas = document.getElementById("picture");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    return { turn: Number(canvas.dataset.cycleTurn ?? "0"), data: Array.from(data) };
});

async function startCycling(page) {
    await page.click("#cycle");
    await page.waitForFunction(() => Number(document.getElementById("picture").dataset.cycleTurn) >= 5);
}

// Pixels of one index share one colour in every frame: the indices are untouched.
function coloursFollowIndices(data, indices) {
    const colourOf = new Map();
    for (let k = 0; k < indices.length; ++k) {
        const colour = data[4 * k] * 65536 + data[4 * k + 1] * 256 + data[4 * k + 2];
        if (!colourOf.has(indices[k])) colourOf.set(indices[k], colour);
        else if (colourOf.get(indices[k]) !== colour) return false;
    }
    return true;
}

await runTest({ render: true }, async (page, address) => {
    await page.setViewportSize({ width: 1600, height: 1000 });
    const studio = "palette=fire&tone=equalize&generator=long&start=18446744073709551615";
    await page.goto(`${address}/?cmd=/T1%20/X3%20/Y3%20/FPIC&speed=30000&${studio}`);
    for (const [field, value] of [["palette", "fire"], ["tone", "equalize"], ["generator", "long"],
        ["start", "18446744073709551615"]])
        check(await page.inputValue(`#${field}`) === value, `the ${field} field is not ${value}`);
    await waitForText(page, "Any Key to Plot Picture");
    await page.keyboard.press("Space");
    await page.waitForFunction(() => document.body.dataset.mode === "graphics");
    await page.waitForTimeout(1000);
    await page.keyboard.press("Enter");
    await waitForState(page, "ended");
    const steps = await page.evaluate(() => document.body.dataset.steps);
    const args = ["--type", "1", "--x", "3", "--y", "3", "--palette", "fire", "--tone", "equalize",
        "--generator", "long", "--start", "18446744073709551615", "--steps", steps];
    const targa = await download(page, "PIC.TGA");
    check(targa.equals(nativeRender(args, "tga")), `PIC.TGA is not morvik-render ${args.join(" ")}`);
    check(new URL(page.url()).searchParams.get("tone") === "equalize", "the address has no tone");
    // The recipe names them too: the batch page's link paints the same picture.
    const link = await page.locator("#share-link a").getAttribute("href");
    check(["palette=fire", "tone=equalize", "generator=long", "start=18446744073709551615"]
        .every((field) => link.includes(field)), `"this picture" links to ${link}`);

    const indices = [...nativeRender(args, "raw")];
    const still = await canvasNow(page);
    check(!(await page.isHidden("#cycle")), "no Cycle colours once the painting has ended");
    await startCycling(page);
    const turning = await canvasNow(page);
    check(turning.data.join() !== still.data.join(), "the colours do not turn");
    check(coloursFollowIndices(turning.data, indices), "the turning colours do not follow the indices");
    await page.keyboard.press("x");
    check(await page.evaluate(() => document.body.dataset.cycling) === "no", "a key does not stop it");
    check((await canvasNow(page)).data.join() === still.data.join(), "the still picture is not back");
    check((await download(page, "PIC.TGA")).equals(targa), "cycling changed the file offered");

    // A bad setting: one line beside the page's own, and the classic run.
    await page.goto(`${address}/?cmd=/T0&speed=max&tone=loud`);
    await waitForText(page, "Any Key to Plot Picture");
    const message = await page.locator("#message").textContent();
    check(message.includes('MORVIK_TONE="loud" is not "classic", "equalize" or "stretch"; using classic'),
        `the page says '${message}'`);

    // The batch page, exactly: the classic tone, so that entry i is index i.
    const query = "type=2&x=5&y=5&palette=cubehelix&steps=200000";
    await page.goto(`${address}/render.html?${query}&scale=1`);
    await waitForState(page, "done");
    const batchArgs = ["--type", "2", "--x", "5", "--y", "5", "--palette", "cubehelix", "--steps", "200000"];
    const batchIndices = [...nativeRender(batchArgs, "raw")];
    const palette = pngPalette(nativeRender(batchArgs, "png"));
    const offered = await download(page, (await page.locator("#downloads a").first().textContent()).replace("Download ", ""));
    await startCycling(page);
    const { turn, data } = await canvasNow(page);
    for (let k = 0; k < batchIndices.length; ++k) {
        const index = batchIndices[k];
        const entry = index === 0 ? 0 : (index + turn) % 256;
        const want = palette.subarray(3 * entry, 3 * entry + 3);
        check(data[4 * k] === want[0] && data[4 * k + 1] === want[1] && data[4 * k + 2] === want[2],
            `pixel ${k} (index ${index}) at turn ${turn} is not entry ${entry}'s colour`);
    }
    await page.click("#cycle");
    check(await page.evaluate(() => document.body.dataset.cycling) === "no", "the button does not stop it");
    const again = await download(page, (await page.locator("#downloads a").first().textContent()).replace("Download ", ""));
    check(again.equals(offered), "cycling changed the batch page's file");
});

// The batch page's variations: sheet=4x2&vary=... paints 8 cells whose pixels are morvik-render's
// pictures with each value (start, xy, palette), each under its label; a click on a cell opens
// its own address, the picture alone, whose TARGA download equals morvik-render's byte for byte;
// a bad value gets morvik-render's line in the page's words.
import { check, download, firstDifference, nativeRender, readPng, runTest, waitForState } from "./lib.mjs";

const SHEETS = [
    { query: "type=2&x=5&y=5&steps=20000&vary=start%3D1000..1007",
        option: "--start", values: ["1000", "1001", "1002", "1003", "1004", "1005", "1006", "1007"] },
    { query: "type=3&steps=20000&vary=xy%3D3..10", both: true,
        option: "--x", values: ["3", "4", "5", "6", "7", "8", "9", "10"] },
    { query: "type=4&x=9&y=9&steps=8000&vary=palette%3Dgamma,linear,fire,ice,cubehelix",
        option: "--palette", values: ["gamma", "linear", "fire", "ice", "cubehelix"] },
];

function baseArgs(query) {
    const args = [];
    for (const [name, value] of new URLSearchParams(query))
        if (name !== "vary") args.push(`--${name}`, value);
    return args;
}

await runTest({ render: true }, async (page, address) => {
    await page.setViewportSize({ width: 1400, height: 900 });
    for (const { query, option, values, both } of SHEETS) {
        await page.goto(`${address}/render.html?sheet=4x2&${query}`);
        await waitForState(page, "done");
        const cells = page.locator("#cells figure");
        check(await cells.count() === values.length, `${query}: ${await cells.count()} cells`);
        for (let k = 0; k < values.length; ++k) {
            const args = [...baseArgs(query), option, values[k]];
            if (both) args.push("--y", values[k]);
            const caption = await cells.nth(k).locator("figcaption").textContent();
            const name = option === "--x" ? "xy" : option.slice(2);
            check(caption === `${name}=${values[k]}`, `${query}: cell ${k + 1} says '${caption}'`);
            const shot = readPng(await cells.nth(k).locator("canvas").screenshot());
            const difference = firstDifference(shot, readPng(nativeRender(args, "png")));
            check(difference === null, `${query}: cell ${k + 1} differs from morvik-render at ${difference}`);
        }
    }

    // One cell clicked: its own address, its picture alone, its download morvik-render's.
    await page.goto(`${address}/render.html?sheet=4x2&${SHEETS[0].query}`);
    await waitForState(page, "done");
    await page.locator("#cells figure").nth(2).locator("a").click();
    await page.waitForURL(/start=1002/);
    await waitForState(page, "done");
    const url = new URL(page.url());
    check(!url.searchParams.has("sheet") && !url.searchParams.has("vary"),
        `the cell's address still asks for the sheet: ${url.search}`);
    const args = [...baseArgs(SHEETS[0].query), "--start", "1002"];
    const links = await page.locator("#downloads a").allTextContents();
    const targaName = links.find((text) => text.endsWith(".tga")).replace("Download ", "");
    const targa = await download(page, targaName);
    check(targa.equals(nativeRender(args, "tga")), "the cell's TARGA file differs from morvik-render's");

    // A bad value: morvik-render's line, its options named as the page's fields.
    await page.goto(`${address}/render.html?sheet=2x2&steps=10&vary=type%3D1..9`);
    await waitForState(page, "failed");
    const errors = (await page.locator("#errors").textContent()).trimEnd();
    check(errors === "Vary gives more values than the sheet's 4 cells: give a larger Variations or fewer values",
        `a bad variation says '${errors}'`);
});

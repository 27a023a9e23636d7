// The batch page paints exactly what morvik-render paints: at scale=1 the page's top left
// screen pixels (320 x 200, or the size asked for) equal morvik-render's PNG, and the TARGA file
// it offers equals morvik-render's byte for byte, with a palette, a size and a start too; a bad
// setting gets morvik-render's own error line.
import {
    check, download, firstDifference, nativeRender, nativeRenderError, readPng, runTest,
    waitForState,
} from "./lib.mjs";

const SETTINGS = [
    { query: "type=2&x=7&y=3&map=gamma&steps=50000", args: ["--type", "2", "--x", "7", "--y", "3", "--map", "gamma", "--steps", "50000"] },
    { query: "type=0&map=linear&steps=300000", args: ["--type", "0", "--map", "linear", "--steps", "300000"] },
    { query: "type=4&x=-9&y=4&steps=20000", args: ["--type", "4", "--x", "-9", "--y", "4", "--steps", "20000"] },
    // Wide filled boxes, whose rows the page writes 16 bytes a store: 1 to 76 pixels wide.
    { query: "type=4&x=150&y=33&steps=3000", args: ["--type", "4", "--x", "150", "--y", "33", "--steps", "3000"] },
    // Odd sides, so that a swapped width and height or a row off by one shows; wraps at every edge.
    { query: "type=2&x=9&y=5&palette=fire&size=97x61&start=5&steps=30000", width: 97, height: 61,
        args: ["--type", "2", "--x", "9", "--y", "5", "--palette", "fire", "--size", "97x61", "--start", "5", "--steps", "30000"] },
    { query: "type=3&x=40&y=40&palette=ice&size=1000x33&steps=5000", width: 1000, height: 33,
        args: ["--type", "3", "--x", "40", "--y", "40", "--palette", "ice", "--size", "1000x33", "--steps", "5000"] },
];

await runTest({ render: true }, async (page, address) => {
    await page.setViewportSize({ width: 1100, height: 600 });
    for (const { query, args, width = 320, height = 200 } of SETTINGS) {
        await page.goto(`${address}/render.html?${query}&scale=1`);
        await waitForState(page, "done");
        const steps = args[args.indexOf("--steps") + 1];
        check(await page.evaluate(() => document.body.dataset.steps) === steps,
            `${query}: the page does not report ${steps} steps`);

        const shot = readPng(await page.screenshot({ clip: { x: 0, y: 0, width, height } }));
        const difference = firstDifference(shot, readPng(nativeRender(args, "png")));
        check(difference === null, `${query}: the screen and morvik-render's PNG differ at ${difference}`);

        const base = `morvik-t${query.match(/type=(\d)/)[1]}-`;
        const links = await page.locator("#downloads a").allTextContents();
        const targaName = links.find((text) => text.endsWith(".tga")).replace("Download ", "");
        check(targaName.startsWith(base), `${query}: the TARGA file is named ${targaName}`);
        const targa = await download(page, targaName);
        check(targa.equals(nativeRender(args, "tga")), `${query}: the TARGA file differs from morvik-render's`);
        const png = readPng(await download(page, targaName.replace(/\.tga$/, ".png")));
        check(firstDifference(png, shot) === null, `${query}: the PNG offered differs from the screen`);
    }

    // morvik-render's line, its options named as the page's fields.
    const FAILURES = [
        { query: "type=1&x=32767&steps=1000", args: ["--type", "1", "--x", "32767", "--steps", "1000"] },
        { query: "type=5&steps=10", wanted: "Bad value '5' for Type: it must be a whole number from 0 to 4" },
        { query: "x=40000&steps=10", wanted: "Bad value '40000' for X multiplier: it must be a whole number from -32768 to 32767" },
        { query: "type=2&map=sepia&steps=10", wanted: "Bad value 'sepia' for Map: it must be gamma or linear" },
        { query: "size=15x200&steps=10", wanted: "Bad value '15x200' for Size: it must be WIDTHxHEIGHT, each a whole number from 16 to 8192, such as 1920x1080" },
        { query: "start=16777216&steps=10", wanted: "Bad value '16777216' for Start: it must be a whole number from 0 to 16777215 (Generator long takes 0 to 18446744073709551615)" },
        { query: "palette=sepia&steps=10", wanted: "Cannot read the palette file 'sepia': No such file or directory (Palette takes gamma, linear, cubehelix, fire, ice or a GIMP palette file)" },
        { query: "type=2", wanted: "Missing Steps: the number of steps to paint" },
    ];
    for (const { query, args, wanted } of FAILURES) {
        await page.goto(`${address}/render.html?${query}`);
        await waitForState(page, "failed");
        const errors = (await page.locator("#errors").textContent()).trimEnd();
        const expected = wanted ?? nativeRenderError(args).replace(/^morvik-render: /, "");
        check(errors === expected, `${query}: the page says '${errors}', not '${expected}'`);
    }

    // Without settings the page paints nothing and waits for its form; the form's settings go
    // into the address, and the picture is morvik-render's.
    await page.goto(`${address}/render.html`);
    await page.waitForTimeout(300);
    check(await page.evaluate(() => document.body.dataset.state) === "ready", "the bare page painted");
    check((await page.locator("#errors").textContent()) === "", "the bare page reports a problem");
    await page.selectOption("#type", "3");
    await page.fill("#x", "-6");
    await page.fill("#y", "9");
    await page.selectOption("#palette", "cubehelix");
    await page.fill("#size", "200x120");
    await page.fill("#start", "77");
    await page.fill("#steps", "12k");
    await page.click("button[type=submit]");
    await waitForState(page, "done");
    const query = new URL(page.url()).searchParams;
    check(query.get("type") === "3" && query.get("steps") === "12k" && query.get("palette") === "cubehelix" &&
        query.get("size") === "200x120" && query.get("start") === "77", `the form sent ${page.url()}`);
    check(await page.inputValue("#x") === "-6" && await page.inputValue("#size") === "200x120",
        "the form does not show the address's settings");
    const shot = readPng(await page.screenshot({ clip: { x: 0, y: 0, width: 200, height: 120 } }));
    const native = readPng(nativeRender(["--type", "3", "--x", "-6", "--y", "9", "--palette", "cubehelix",
        "--size", "200x120", "--start", "77", "--steps", "12000"], "png"));
    check(firstDifference(shot, native) === null, "the form's picture differs from morvik-render's");

    // An address of the classic maps shows the map as the palette of that name.
    await page.goto(`${address}/render.html?type=2&map=linear&steps=1000`);
    await waitForState(page, "done");
    check(await page.inputValue("#palette") === "linear", "an address's map is not the form's palette");
});

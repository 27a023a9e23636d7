// The batch page paints exactly what morvik-render paints: at scale=1 the page's top left
// 320 x 200 screen pixels equal morvik-render's PNG, and the TARGA file it offers equals
// morvik-render's byte for byte; a bad setting gets morvik-render's own error line.
import {
    check, download, firstDifference, nativeRender, nativeRenderError, readPng, runTest,
    waitForState,
} from "./lib.mjs";

const SETTINGS = [
    { query: "type=2&x=7&y=3&map=gamma&steps=50000", args: ["--type", "2", "--x", "7", "--y", "3", "--map", "gamma", "--steps", "50000"] },
    { query: "type=0&map=linear&steps=300000", args: ["--type", "0", "--map", "linear", "--steps", "300000"] },
    { query: "type=4&x=-9&y=4&steps=20000", args: ["--type", "4", "--x", "-9", "--y", "4", "--steps", "20000"] },
];

await runTest({ render: true }, async (page, address) => {
    await page.setViewportSize({ width: 800, height: 600 });
    for (const { query, args } of SETTINGS) {
        await page.goto(`${address}/render.html?${query}&scale=1`);
        await waitForState(page, "done");
        const steps = args[args.indexOf("--steps") + 1];
        check(await page.evaluate(() => document.body.dataset.steps) === steps,
            `${query}: the page does not report ${steps} steps`);

        const shot = readPng(await page.screenshot({ clip: { x: 0, y: 0, width: 320, height: 200 } }));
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

    const FAILURES = [
        { query: "type=1&x=32767&steps=1000", args: ["--type", "1", "--x", "32767", "--steps", "1000"] },
        { query: "type=5&steps=10", args: ["--type", "5", "--steps", "10"] },
    ];
    for (const { query, args } of FAILURES) {
        await page.goto(`${address}/render.html?${query}`);
        await waitForState(page, "failed");
        const errors = (await page.locator("#errors").textContent()).trimEnd();
        const wanted = nativeRenderError(args);
        check(errors === wanted, `${query}: the page says '${errors}', morvik-render '${wanted}'`);
    }
});

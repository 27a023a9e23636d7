// The pages share a picture exactly. The interactive page's address says what it runs, and its
// title the steps in the digits of morvik's closing line; after a painting it shows the digest
// (sha256sum of morvik-render's raw file of the same steps) and the link "this picture", which a
// button copies; the batch page it opens shows the same digest, its address carries every field
// of its form and paints the same again on a reload; and the PNG of either page carries
// morvik-render's recipe text, so that morvik-render --from paints the same pixels and --info
// finds them matching their digest.
import { createHash } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
    check, download, firstDifference, nativeRender, nativeRenderRun, pngTexts, readPng, runTest,
    waitForState, waitForText,
} from "./lib.mjs";

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");
const work = mkdtempSync(join(tmpdir(), "morvik-link-"));

// A page's PNG through the native morvik-render: its recipe is morvik-render's own text for the
// options, --info finds the pixels matching the digest written, and --from paints them again.
function checkRepaint(name, png, args, digest) {
    const texts = pngTexts(png);
    const nativeRecipe = pngTexts(nativeRender(args, "png"))["morvik-render"];
    check(texts["morvik-render"] === nativeRecipe,
        `${name}: the recipe '${texts["morvik-render"]}' is not morvik-render's '${nativeRecipe}'`);
    check(texts["morvik-digest"] === digest, `${name}: the PNG's digest is ${texts["morvik-digest"]}`);
    writeFileSync(join(work, name), png);
    const info = nativeRenderRun(["--info", name], work);
    check(info.status === 0 && info.stdout.includes(`digest: ${digest}\n`) &&
        info.stdout.includes("pixels: they match the digest written with them\n"),
        `${name}: --info says ${info.stdout}${info.stderr}`);
    const again = nativeRenderRun(["--from", name, "-o", `again-${name}`], work);
    check(again.status === 0, `${name}: --from failed: ${again.stderr}`);
    const repainted = readPng(nativeRender(["--from", join(work, name)], "png"));
    const difference = firstDifference(readPng(png), repainted);
    check(difference === null, `${name}: --from paints other pixels: ${difference}`);
}

await runTest({ render: true }, async (page, address) => {
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: address });
    await page.setViewportSize({ width: 1400, height: 1000 });
    await page.goto(`${address}/?cmd=/T2%20/X5%20/Y5&speed=200000`);
    await waitForText(page, "Any Key to Plot Picture");
    await page.keyboard.press("Space");
    await page.waitForFunction(() => document.body.dataset.mode === "graphics");
    await page.waitForTimeout(700);
    await page.keyboard.press("Enter");
    await waitForState(page, "ended");
    await page.waitForFunction(() => document.body.dataset.digest);
    const { steps, digest } = await page.evaluate(() => document.body.dataset);
    const args = ["--type", "2", "--x", "5", "--y", "5", "--steps", steps];
    check(await page.title() === `MORVIK - ${Number(steps).toLocaleString("en-US")} steps`,
        `the title is '${await page.title()}' after ${steps} steps`);
    const raw = nativeRender(args, "raw");
    check(digest === sha256(raw), `the page's digest ${digest} is not sha256sum of the raw file`);
    check((await page.locator("#digest").textContent()).includes(digest), "the digest is not shown");
    checkRepaint("interactive.png", await download(page, "MORVIK.PNG"), args, digest);

    const link = await page.locator("#this-picture").getAttribute("href");
    const wanted = new URL(`render.html?type=2&x=5&y=5&palette=gamma&size=320x200&start=327680&steps=${steps}&scale=1`,
        page.url()).href;
    check(link === wanted, `"this picture" links to ${link}, not ${wanted}`);
    await page.click("#share button");
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    check(copied === link, `the button copied '${copied}'`);

    await page.click("#this-picture");
    await waitForState(page, "done");
    check(await page.evaluate(() => document.body.dataset.digest) === digest,
        "the batch page shows another digest than the interactive page's");
    const links = await page.locator("#downloads a").allTextContents();
    const pngName = links.find((text) => text.endsWith(".png")).replace("Download ", "");
    checkRepaint("batch.png", await download(page, pngName), args, digest);
    await page.click("#downloads button");
    check(await page.evaluate(() => navigator.clipboard.readText()) === page.url(),
        "the batch page's button does not copy its address");

    // The batch page's address carries every field of its form, also when it came with few.
    await page.goto(`${address}/render.html?type=4&x=9&y=-3&map=linear&steps=2k`);
    await waitForState(page, "done");
    const fields = new URL(page.url()).searchParams;
    const expected = { type: "4", x: "9", y: "-3", palette: "linear", size: "320x200", start: "327680",
        steps: "2k", scale: "1" };
    for (const [name, value] of Object.entries(expected))
        check(fields.get(name) === value, `the address has ${name}=${fields.get(name)}, not ${value}`);
    const before = await page.evaluate(() => document.body.dataset.digest);
    await page.reload();
    await waitForState(page, "done");
    check(await page.evaluate(() => document.body.dataset.digest) === before, "a reload paints another picture");
    check(before === sha256(nativeRender(["--type", "4", "--x", "9", "--y", "-3", "--steps", "2000"], "raw")),
        "the batch page's digest is not sha256sum of the raw file");

    // The interactive page's address follows what the user runs.
    await page.goto(`${address}/`);
    await page.fill("#command", "/T3 /X20 /Y20");
    await page.fill("#speed", "max");
    await page.press("#command", "Enter");
    await waitForText(page, "Any Key to Plot Picture");
    const run = new URL(page.url()).searchParams;
    check(run.get("cmd") === "/T3 /X20 /Y20" && run.get("speed") === "max",
        `the address does not say what runs: ${page.url()}`);
});
rmSync(work, { recursive: true, force: true });

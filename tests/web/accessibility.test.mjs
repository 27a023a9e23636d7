// axe-core finds nothing wrong with either page in any state a user meets: the interactive page
// before a run, at the start prompt, painting and ended, on a desktop and on a phone; the batch
// page bare, with a finished picture and with an error. The keyboard's focus on the text screen
// is shown.
import { AxeBuilder } from "@axe-core/playwright";
import { check, runTest, waitForState, waitForText } from "./lib.mjs";

async function checkNoViolation(page, what) {
    const { violations } = await new AxeBuilder({ page }).analyze();
    const found = violations.map((violation) => `${violation.id} (${violation.help}) at ` +
        violation.nodes.map((node) => node.target.join(" ")).join(", "));
    check(found.length === 0, `${what}: ${found.join("; ")}`);
}

await runTest({}, async (firstPage, address, openPage) => {
    await firstPage.close();
    const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
    for (const [device, options] of [["desktop", { viewport: { width: 1366, height: 768 } }], ["phone", phone]]) {
        const page = await openPage(options);
        await page.goto(`${address}/`);
        await checkNoViolation(page, `${device}, the interactive page before a run`);
        // The text screen reached with the keyboard (back from the field) shows its focus as a ring
        // around the monitor, outside the picture.
        await page.keyboard.press("Shift+Tab");
        const ring = await page.evaluate(() => {
            const style = getComputedStyle(document.getElementById("monitor"));
            return { focused: document.activeElement.id, style: style.outlineStyle,
                width: parseFloat(style.outlineWidth), offset: parseFloat(style.outlineOffset) };
        });
        check(ring.focused === "screen" && ring.style !== "none" && ring.width > 0 && ring.offset >= 0,
            `${device}: the keyboard's focus on the screen is shown as ${JSON.stringify(ring)}`);
        await page.fill("#command", "/T2 /X5 /Y5");
        await page.press("#command", "Enter");
        await waitForText(page, "Any Key to Plot Picture");
        await checkNoViolation(page, `${device}, at the start prompt`);
        await page.locator("#monitor").click();
        await page.waitForFunction(() => document.body.dataset.mode === "graphics");
        await checkNoViolation(page, `${device}, painting`);
        await page.locator("#monitor").click();
        await waitForState(page, "ended");
        await checkNoViolation(page, `${device}, after the run`);

        await page.goto(`${address}/render.html`);
        await checkNoViolation(page, `${device}, the bare batch page`);
        await page.goto(`${address}/render.html?type=2&x=5&y=5&steps=20000`);
        await waitForState(page, "done");
        await checkNoViolation(page, `${device}, the batch page's picture`);
        await page.goto(`${address}/render.html?type=7&steps=10`);
        await waitForState(page, "failed");
        await checkNoViolation(page, `${device}, the batch page's error`);
        await page.context().close();
    }
});

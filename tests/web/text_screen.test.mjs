// The text screen as morvik writes it: the usage text for an empty command line, and failure
// reports with the same code address as the native program's (/X32768 while reading the
// options, a save into a directory that the page's file system does not have), each waiting for
// a key on the page before the run ends.
import { check, nativeTranscript, runTest, screenRows, waitForState, waitForText } from "./lib.mjs";

// The page's rows from the top, trailing blanks dropped, up to the last one that holds text.
async function textRows(page) {
    const rows = (await screenRows(page)).map((row) => row.trimEnd());
    while (rows.length > 0 && rows.at(-1) === "") rows.pop();
    return rows;
}

function checkSameLines(shown, wanted, what) {
    const count = Math.max(shown.length, wanted.length);
    for (let k = 0; k < count; ++k)
        check(shown[k] === wanted[k], `${what}, row ${k + 1}: '${shown[k]}' and not '${wanted[k]}'`);
}

await runTest({ morvik: true }, async (page, address) => {
    // The usage path: Enter on an empty field.
    await page.goto(`${address}/`);
    await page.press("#command", "Enter");
    await waitForState(page, "ended");
    const usage = nativeTranscript([]).map((line) => line.trimEnd());
    while (usage.at(-1) === "") usage.pop();
    checkSameLines(await textRows(page), usage, "usage");
    check(await page.evaluate(() => document.body.dataset.mode) === "text", "the usage path left text mode");

    // A failure while reading the options, from a link.
    await page.goto(`${address}/?cmd=/X32768`);
    await waitForText(page, "Hit any key to return to system");
    const report = nativeTranscript(["/X32768"], "").map((line) => line.trimEnd());
    while (report.at(-1) === "") report.pop();
    const shown = await textRows(page);
    checkSameLines(shown.slice(0, report.length), report, "failure report");
    check(shown.at(-1) === "Hit any key to return to system", `the last row is '${shown.at(-1)}'`);
    await page.waitForTimeout(300);
    check(await page.evaluate(() => document.body.dataset.state) === "running",
        "the run ended without waiting for a key");
    await page.keyboard.press("q");
    await waitForState(page, "ended");
    check(await page.evaluate(() => document.body.dataset.status) === "1", "the exit status is not 1");

    // The save's failure, reported while the picture is still shown.
    await page.goto(`${address}/?cmd=${encodeURIComponent("/FNODIR\\PIC")}`);
    await waitForText(page, "Any Key to Plot Picture");
    await page.keyboard.press("a");
    await page.waitForFunction(() => document.body.dataset.mode === "graphics");
    await page.keyboard.press("b");
    await waitForText(page, "Hit any key to return to system");
    const saveReport = nativeTranscript(["/FNODIR\\PIC"], "ab").map((line) => line.trimEnd())
        .filter((line) => line.includes(" in module "));
    const saveShown = (await textRows(page)).filter((line) => line.includes(" in module "));
    check(saveReport.length === 1 && saveShown[0] === saveReport[0],
        `the save's failure is '${saveShown}', not '${saveReport}'`);
    // Keys typed in the prompt's first moments are dropped, as they are at a terminal.
    await page.waitForTimeout(300);
    await page.keyboard.press("c");
    await waitForState(page, "ended");
    check(await page.evaluate(() => document.body.dataset.status) === "1", "the exit status is not 1");
    // The failed save leaves no file; the picture is still offered, as the save would have had it.
    const offered = await page.locator("#downloads a").allTextContents();
    check(offered.join() === "Download MORVIK.TGA,Download MORVIK.PNG", `after a failed save the page offers ${offered}`);
});

// The speed field: a bad value gets one line on the page and the default pace; a paced run
// keeps its pace, neither ahead of it nor far behind; at max the browser still gets its turns
// while the run paints.
import { check, runTest, waitForState, waitForText } from "./lib.mjs";

const SPEEDS = [
    { text: "max", speed: "max" },
    { text: "1", speed: "1" },
    { text: "10000000000", speed: "10000000000" },
    { text: "fast", speed: "30000", bad: true },
    { text: "0", speed: "30000", bad: true },
    { text: "10000000001", speed: "30000", bad: true },
    { text: "-5", speed: "30000", bad: true },
    { text: "2.5", speed: "30000", bad: true },
    { text: "", speed: "30000", bad: true },
];

// Paints for a while at that speed and returns the steps and the milliseconds the page reports.
async function paint(page, address, command, speed, milliseconds, during = async () => {}) {
    await page.goto(`${address}/?cmd=${encodeURIComponent(command)}&speed=${speed}`);
    await waitForText(page, "Any Key to Plot Picture");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.body.dataset.mode === "graphics");
    const result = await during(milliseconds);
    if (result === undefined) await page.waitForTimeout(milliseconds);
    await page.keyboard.press("x");
    await waitForState(page, "ended");
    const { steps, elapsedMs } = await page.evaluate(() => document.body.dataset);
    return { steps: Number(steps), elapsedMs: Number(elapsedMs), result };
}

await runTest({}, async (page, address) => {
    for (const { text, speed, bad } of SPEEDS) {
        await page.goto(`${address}/`);
        await page.fill("#command", "/T0");
        await page.fill("#speed", text);
        await page.press("#speed", "Enter");
        await waitForText(page, "Any Key to Plot Picture");
        const { message, used } = await page.evaluate(() => ({
            message: document.getElementById("message").textContent,
            used: document.body.dataset.speed,
        }));
        check(used === speed, `speed '${text}' paints at ${used}, not ${speed}`);
        if (bad)
            check(message === `Bad speed '${text}': it must be a whole number of steps a second ` +
                "from 1 to 10000000000, or max; painting at 30000.", `speed '${text}': message '${message}'`);
        else
            check(message === "", `speed '${text}' is reported as bad: '${message}'`);
    }

    for (const speed of [1, 500, 20000]) {
        const { steps, elapsedMs } = await paint(page, address, "/T0", speed, 1500);
        const asked = speed * (elapsedMs / 1000);
        check(steps >= 1 && steps <= asked * 1.2 + 2,
            `speed ${speed}: ${steps} steps in ${elapsedMs} ms`);
        // Nor far behind it: at these speeds a step costs a sliver of its time, so a pace off by
        // a factor shows.
        check(steps >= asked * 0.5 - 2, `speed ${speed}: only ${steps} steps in ${elapsedMs} ms`);
    }

    // The longest time the page's own timer waited while a costly type painted at max.
    const longestWait = (milliseconds) => page.evaluate((duration) => new Promise((resolve) => {
        let last = performance.now(), longest = 0;
        const began = last;
        const timer = setInterval(() => {
            const now = performance.now();
            longest = Math.max(longest, now - last);
            last = now;
            if (now - began > duration) {
                clearInterval(timer);
                resolve(longest);
            }
        }, 4);
    }), milliseconds);
    const { steps, result: longest } = await paint(page, address, "/T4 /X40 /Y40", "max", 1500, longestWait);
    check(steps > 0, "nothing painted at max");
    check(longest < 250, `the page's timer waited ${longest.toFixed(0)} ms while painting at max`);
});

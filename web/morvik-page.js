// The interactive page: the command line, the speed and the studio's settings (palette, tone,
// generator, start: morvik's MORVIK_* variables) from the form (or the address), one fresh
// module instance of morvik for each run, its text screen and picture shown in turn in one 4:3
// monitor, keys typed on the page and taps or clicks on the monitor handed to it, and the picture
// offered as downloads with the link "this picture", which opens the batch page with its recipe.
import { cycleButton, readCycleFile } from "./colour-cycle.js";
import { decodeTarga, downloadLink, filesLeft, pngNameFor, pngOf } from "./saved-files.js";
import {
    batchAddress, copyLinkButton, digestOf, recipeFields, recipePng, showDigest,
} from "./picture-share.js";

const DEFAULT_SPEED = 30000;
const MAX_SPEED = 10_000_000_000;

// Keys with a character code, and the keys that have only an extended scan code.
const CHARACTER_KEYS = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
const SCAN_CODES = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77,
    Home: 71, End: 79, PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
    F11: 133, F12: 134,
};

// How a cell's byte is shown: printable ASCII as it is, a tab as a blank, anything else as a
// stand-in, as the terminal shows them.
const SHOWN = Array.from({ length: 256 }, (_, code) =>
    code >= 32 && code < 127 ? String.fromCharCode(code) : code === 9 ? " " : "?");

const body = document.body;
const form = document.getElementById("command-form");
const commandField = document.getElementById("command");
const speedField = document.getElementById("speed");
const message = document.getElementById("message");
const monitor = document.getElementById("monitor");
const screen = document.getElementById("screen");
const hint = document.getElementById("hint");
const picture = document.getElementById("picture");
const pictureContext = picture.getContext("2d");
const status = document.getElementById("status");
const downloads = document.getElementById("downloads");
const cycle = document.getElementById("cycle");

// The studio's fields, each the environment variable that morvik reads; an empty one (or the
// default) is left out, so that the run is the classic one.
const STUDIO_FIELDS = [
    { name: "palette", variable: "MORVIK_PALETTE", fallback: "" },
    { name: "tone", variable: "MORVIK_TONE", fallback: "classic" },
    { name: "generator", variable: "MORVIK_GENERATOR", fallback: "classic" },
    { name: "start", variable: "MORVIK_START", fallback: "" },
];

function studioSettings() {
    const settings = {};
    for (const { name, fallback } of STUDIO_FIELDS) {
        const value = form.elements[name].value.trim();
        if (value !== fallback) settings[name] = value;
    }
    return settings;
}
const digestLine = document.getElementById("digest");
const share = document.getElementById("share-link");

let current = null;  // the run whose module gets the keys: { module, page, ended }
let compiled = null;  // the compiled morvik.wasm, shared by every run's instance
let firstTextShown = false;

// A whole number of steps a second, or "max" (0: as fast as the browser allows); anything else
// is reported in one line and the default is used.
function readSpeed(text) {
    const trimmed = text.trim();
    if (/^max$/i.test(trimmed)) return { speed: 0, problem: null };
    if (/^[0-9]+$/.test(trimmed)) {
        const value = Number(trimmed);
        if (value >= 1 && value <= MAX_SPEED) return { speed: value, problem: null };
    }
    return {
        speed: DEFAULT_SPEED,
        problem: `Bad speed '${text}': it must be a whole number of steps a second from 1 to ` +
            `${MAX_SPEED}, or max; painting at ${DEFAULT_SPEED}.`,
    };
}

// The character code and scan code of a keystroke, or null for a key that is neither (a
// modifier alone, a dead key).
function keyCodes(event) {
    if (event.key in CHARACTER_KEYS) return { ch: CHARACTER_KEYS[event.key], scan: 0 };
    if (event.key in SCAN_CODES) return { ch: 0, scan: SCAN_CODES[event.key] };
    if ([...event.key].length !== 1) return null;
    let code = event.key.codePointAt(0);
    if (event.ctrlKey && /^[a-z]$/i.test(event.key)) code &= 31;
    // A character beyond the 8-bit set is still a keystroke.
    return { ch: code > 0 && code < 256 ? code : 63, scan: 0 };
}

function isFormField(target) {
    return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement ||
        target instanceof HTMLButtonElement || target instanceof HTMLSelectElement;
}

// The text screen's rows; `textRows` marks those shown as text. Over the picture only the rows
// the console wrote since the switch to graphics are text, each on black across the screen.
function showText(cells, rows, columns, textRows) {
    const lines = [];
    for (let row = 0; row < rows; ++row) {
        let line = "";
        for (let column = 0; column < columns; ++column) line += SHOWN[cells[row * columns + column]];
        lines.push(line);
    }
    if (textRows.every((isText) => isText === 1)) {
        screen.textContent = lines.join("\n");
    } else {
        const parts = [];
        lines.forEach((line, row) => {
            if (row > 0) parts.push("\n");
            if (textRows[row] !== 1) return;
            const over = document.createElement("span");
            over.className = "over-picture";
            over.textContent = line;
            parts.push(over);
        });
        screen.replaceChildren(...parts);
    }
    showHint();
    if (!firstTextShown) {
        firstTextShown = true;
        body.dataset.firstTextMs = performance.now().toFixed(1);
    }
}

const count = (value) => value.toLocaleString("en-US");

// The page's title shows the steps painted, as morvik's window title does ("MORVIK - 1,234,567
// steps"), in the digits of its closing line; a few times a second, as the window's.
const TITLE_PERIOD_MS = 250;
let titleShownMs = 0;

function showStepsInTitle(steps) {
    document.title = `MORVIK - ${count(steps)} ${steps === 1 ? "step" : "steps"}`;
    titleShownMs = performance.now();
}

// `steps`: the steps painted so far that the picture holds, for a test that compares it.
function showPicture(rgba, width, height, steps) {
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
    pictureContext.putImageData(new ImageData(pixels, width, height), 0, 0);
    body.dataset.shownSteps = String(steps);
    if (performance.now() - titleShownMs >= TITLE_PERIOD_MS) showStepsInTitle(steps);
}

function clearScreen() {
    screen.textContent = Array(25).fill(" ".repeat(80)).join("\n");
}

// The text screen is laid out at its own size and scaled to fill the monitor, as the 80 x 25
// characters filled the 4:3 screen: taller than wide. The sizes are the fractional ones, so that
// the last row and column end at the monitor's edges.
function fitScreen() {
    screen.style.transform = "none";
    const text = screen.getBoundingClientRect();
    const area = monitor.getBoundingClientRect();
    screen.style.transform = `scale(${area.width / text.width}, ${area.height / text.height})`;
}

// What a key does now, said under the monitor while the run waits for one.
function showHint() {
    const run = current;
    if (!run || run.ended) {
        hint.textContent = "";
    } else if (body.dataset.mode === "graphics" && screen.querySelector(".over-picture") === null) {
        hint.textContent = "A key, a tap or a click on the picture ends the painting.";
    } else {
        hint.textContent = "Press any key, or tap or click the screen.";
    }
}

function clearPicture() {
    pictureContext.fillStyle = "#000";
    pictureContext.fillRect(0, 0, picture.width, picture.height);
}

function reportSteps(steps, elapsedMs) {
    const seconds = elapsedMs / 1000;
    const rate = seconds > 0 ? Math.round(steps / seconds) : 0;
    showStepsInTitle(steps);
    status.textContent = `Painted ${count(steps)} steps in ${seconds.toFixed(2)} s ` +
        `(${count(rate)} steps a second).`;
    body.dataset.steps = String(steps);
    body.dataset.elapsedMs = elapsedMs.toFixed(1);
}

// The run's saves; without one, the picture as the run would have saved it (MORVIK.TGA). Beside
// each TARGA file its PNG: the painted picture's as morvik-render writes it, with its recipe,
// once the painting has told it (the save holds the same picture).
async function offerFiles(files, picture, painted) {
    if (!files.some((file) => /\.tga$/i.test(file.name)) && picture) files.push(picture);
    for (const file of files) {
        downloads.append(downloadLink(file.name, new Blob([file.bytes])));
        if (!/\.tga$/i.test(file.name)) continue;
        const png = painted ? await recipePng(painted.picture, await painted.digest)
            : await pngOf(decodeTarga(file.bytes));
        downloads.append(downloadLink(pngNameFor(file.name), png));
    }
}

// After a painting: its digest, and the link "this picture" to the batch page with its recipe
// (its steps included), with a button that copies it.
function offerLink(painted) {
    const link = document.createElement("a");
    link.id = "this-picture";
    link.href = batchAddress(recipeFields(painted.picture.recipe));
    link.textContent = "this picture";
    share.replaceChildren("The batch page: ", link, copyLinkButton(() => link.href, "the link"));
    painted.digest.then((digest) => {
        if (current?.painted === painted) showDigest(digestLine, digest);
    });
}

// The address carries the settings, so that it opens this run again.
function keepSettingsInAddress(command, speedText, studio) {
    const encode = (text) => encodeURIComponent(text).replace(/%2F/gi, "/");
    const extra = Object.entries(studio).map(([name, value]) => `&${name}=${encode(value)}`);
    history.replaceState(null, "", `?cmd=${encode(command)}&speed=${encode(speedText)}` +
        extra.join(""));
}

// The TARGA file that a save would write now, made by the program itself.
function pictureFile(module) {
    const path = "/tmp/MORVIK.TGA";
    module.ccall("web_write_picture", null, ["string"], [path]);
    const bytes = module.FS.readFile(path);
    module.FS.unlink(path);
    return { name: "MORVIK.TGA", bytes };
}

// The picture's indices, palette and tone's entries, for turning its colours.
function cycleFile(module) {
    const path = "/tmp/MORVIK.CYCLE";
    module.ccall("web_write_indices", null, ["string"], [path]);
    const bytes = module.FS.readFile(path);
    module.FS.unlink(path);
    return readCycleFile(bytes, picture.width, picture.height);
}

function wasmInstantiator(imports, receiveInstance) {
    compiled ??= fetch("morvik.wasm").then((response) => {
        if (!response.ok) throw new Error(`morvik.wasm: ${response.status}`);
        return response.arrayBuffer();
    }).then((bytes) => WebAssembly.compile(bytes));
    compiled.then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receiveInstance(instance))
        .catch((error) => { message.textContent = `The program did not load: ${error}`; });
    return {};
}

function startRun(command, speedText) {
    // A run still going ends quietly at its next turn; its keys and screen are no longer ours.
    if (current && !current.ended) current.page.abandoned = true;
    const { speed, problem } = readSpeed(speedText);
    const studio = studioSettings();
    message.textContent = problem ?? "";
    keepSettingsInAddress(command, speedText, studio);
    cycling.stop();
    cycle.hidden = true;
    status.textContent = "";
    downloads.replaceChildren();
    share.replaceChildren();
    digestLine.textContent = "";
    document.title = "MORVIK";
    delete body.dataset.digest;
    clearScreen();
    clearPicture();
    delete body.dataset.shownSteps;
    delete body.dataset.steps;
    delete body.dataset.elapsedMs;
    delete body.dataset.status;
    body.dataset.state = "running";
    body.dataset.mode = "text";
    body.dataset.speed = speed === 0 ? "max" : String(speed);

    const run = { module: null, page: null, ended: false, picture: null, painted: null };
    const ours = (hook) => (...args) => { if (current === run) hook(...args); };
    run.page = {
        speed,
        abandoned: false,
        showText: ours(showText),
        showPicture: ours(showPicture),
        showMode: ours((graphics) => {
            body.dataset.mode = graphics ? "graphics" : "text";
            showHint();
        }),
        stepsPainted: ours((steps, elapsedMs) => {
            reportSteps(steps, elapsedMs);
            run.picture = pictureFile(run.module);
            run.cycle = cycleFile(run.module);
            run.module.ccall("web_describe_picture", null, [], []);
        }),
        // The painted picture's indices, colours and recipe, told by web_describe_picture.
        pictureDescribed: ours((picture) => {
            run.painted = { picture, digest: digestOf(picture.indices) };
            offerLink(run.painted);
        }),
        runEnded: ours((exitStatus, fs) => {
            run.ended = true;
            showHint();
            const files = filesLeft(fs);
            offerFiles(files, run.picture, run.painted).then(() => {
                if (current !== run) return;
                body.dataset.status = String(exitStatus);
                body.dataset.state = "ended";
                // Beside the downloads, on their line.
                downloads.append(cycle);
                cycle.hidden = run.cycle === null;
            });
        }),
    };
    run.module = {
        arguments: [command],
        morvikPage: run.page,
        print: (line) => console.log(line),
        // A bad studio setting is one line, shown with the page's own.
        printErr: (line) => {
            console.warn(line);
            const bad = /^morvik: (MORVIK_[A-Z]+=.*)$/.exec(line);
            if (bad && current === run && !message.textContent.includes(bad[1]))
                message.textContent += (message.textContent ? " " : "") + bad[1] + ".";
        },
        instantiateWasm: wasmInstantiator,
        preRun: [() => {
            for (const { name, variable } of STUDIO_FIELDS)
                if (name in studio) run.module.ENV[variable] = studio[name];
        }],
    };
    current = run;
    createMorvik(run.module);
    screen.focus();
    showHint();
}

function takesKeys(run) {
    return run && !run.ended && run.module.calledRun;
}

// Once a painting has ended its colours may turn; a key, a tap or the button stops them.
const cycling = cycleButton(cycle, picture, monitor, () => current?.ended ? current.cycle : null);

document.addEventListener("keydown", (event) => {
    const run = current;
    if (!takesKeys(run) || isFormField(event.target)) return;
    const codes = keyCodes(event);
    if (!codes) return;
    run.module._web_push_key(codes.ch, codes.scan);
    // Copying a selection and the browser's own shortcuts keep working.
    if (!event.ctrlKey && !event.metaKey) event.preventDefault();
});

// A tap or a click on the monitor is a keystroke (Enter), so that the page works without a
// keyboard; the monitor's text cannot be selected, so every click there is one.
monitor.addEventListener("click", () => {
    const run = current;
    if (!takesKeys(run)) return;
    run.module._web_push_key(CHARACTER_KEYS.Enter, 0);
});

// An example opens its setting and starts it, at the pace in the field.
document.getElementById("examples").addEventListener("click", (event) => {
    const link = event.target.closest("a");
    if (!link) return;
    event.preventDefault();
    commandField.value = new URL(link.href).searchParams.get("cmd");
    startRun(commandField.value, speedField.value);
});

// The text is fitted again whenever the monitor or the text screen's own size changes: the
// monitor with the window, the screen with the font that its columns are measured in.
const fitter = new ResizeObserver(fitScreen);
fitter.observe(monitor);
fitter.observe(screen);

form.addEventListener("submit", (event) => {
    event.preventDefault();
    startRun(commandField.value, speedField.value);
});

const params = new URLSearchParams(location.search);
if (params.has("speed")) speedField.value = params.get("speed");
// A value of the address that a list does not offer is still passed on, for the program to judge
// (one line, and the classic default), as a field of its own in the list.
for (const { name } of STUDIO_FIELDS) {
    if (!params.has(name)) continue;
    const field = form.elements[name];
    const value = params.get(name);
    if (field instanceof HTMLSelectElement && ![...field.options].some((o) => o.value === value))
        field.add(new Option(value, value));
    field.value = value;
}
if (STUDIO_FIELDS.some(({ name }) => params.has(name))) document.getElementById("studio").open = true;
if (params.has("cmd")) {
    commandField.value = params.get("cmd");
    startRun(commandField.value, speedField.value);
} else {
    commandField.focus();
}

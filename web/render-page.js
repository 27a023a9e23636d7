// The batch page: render.html?type=2&x=7&y=3&map=gamma&steps=50000&scale=1 paints exactly that
// many steps with morvik-render's options and shows the saved TARGA file's pixels, at `scale`
// canvas pixels a picture pixel, with the TARGA file and a PNG of the same pixels to download.
import { decodeTarga, downloadLink, pngOf } from "./saved-files.js";

const body = document.body;
const picture = document.getElementById("picture");
const status = document.getElementById("status");
const errors = document.getElementById("errors");
const downloads = document.getElementById("downloads");

// The address's settings as morvik-render's options; those left out keep its defaults.
const OPTIONS = { type: "--type", x: "--x", y: "--y", map: "--map", steps: "--steps" };
const FILE_IN_MEMORY = "picture.tga";

const params = new URLSearchParams(location.search);

function readScale() {
    const text = params.get("scale") ?? "1";
    if (/^[0-9]+$/.test(text) && Number(text) >= 1 && Number(text) <= 16) return Number(text);
    errors.textContent += `Bad scale '${text}': it must be a whole number from 1 to 16; using 1.\n`;
    return 1;
}

function renderArguments() {
    const args = [];
    for (const [name, option] of Object.entries(OPTIONS))
        if (params.has(name)) args.push(option, params.get(name));
    args.push("-o", FILE_IN_MEMORY);
    return args;
}

function downloadBase() {
    const value = (name, fallback) => params.get(name) ?? fallback;
    return `morvik-t${value("type", "0")}-x${value("x", "1")}-y${value("y", "1")}-` +
        `${value("map", "gamma")}-${value("steps", "0")}`;
}

async function painted(name, steps, elapsedMs, fs) {
    const bytes = fs.readFile(name);
    const image = decodeTarga(bytes);
    picture.getContext("2d").putImageData(image, 0, 0);
    const seconds = elapsedMs / 1000;
    const rate = seconds > 0 ? Math.round(steps / seconds) : 0;
    status.textContent = `Painted ${steps} steps in ${seconds.toFixed(3)} s (${rate} steps a second).`;
    body.dataset.steps = String(steps);
    body.dataset.elapsedMs = elapsedMs.toFixed(1);
    body.dataset.stepsPerSecond = String(rate);
    const base = downloadBase();
    downloads.append(downloadLink(`${base}.tga`, new Blob([bytes])));
    downloads.append(downloadLink(`${base}.png`, await pngOf(image)));
    body.dataset.state = "done";
}

const scale = readScale();
picture.style.width = `${320 * scale}px`;
picture.style.height = `${200 * scale}px`;
picture.style.imageRendering = "pixelated";

createRender({
    arguments: renderArguments(),
    morvikPage: { painted },
    print: (line) => console.log(line),
    printErr: (line) => { errors.textContent += line + "\n"; },
    onExit: (exitStatus) => {
        if (exitStatus === 0) return;
        status.textContent = "Nothing painted.";
        body.dataset.state = "failed";
    },
});

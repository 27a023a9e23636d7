// The batch page: render.html?type=2&x=7&y=3&palette=fire&size=640x400&start=5&steps=50000&scale=1
// paints exactly that many steps with morvik-render's options and shows the saved TARGA file's
// pixels, at `scale` page pixels a picture pixel, with the TARGA file and the PNG that
// morvik-render writes (its recipe and digest in it) to download, the picture's digest, and a
// button that copies the address, which then carries every field of the form. `map` (gamma or
// linear) is still read, as addresses made before the palettes have it. Without settings in the
// address it only shows its form, which sends them there.
import { decodeTarga, downloadLink } from "./saved-files.js";
import {
    BATCH_FIELDS, batchAddress, copyLinkButton, digestOf, recipePng, showDigest,
} from "./picture-share.js";

const body = document.body;
const form = document.getElementById("settings");
const picture = document.getElementById("picture");
const status = document.getElementById("status");
const errors = document.getElementById("errors");
const downloads = document.getElementById("downloads");
const digestLine = document.getElementById("digest");

// The form's fields that morvik-render reads, and `map`, which addresses may still hold (before
// the palette, which replaces it); a field left out of the address keeps morvik-render's default.
const FIELDS = BATCH_FIELDS.filter(({ option }) => option !== null);
FIELDS.splice(FIELDS.findIndex(({ name }) => name === "palette"), 0,
    { name: "map", option: "--map", label: "Map" });
const CLASSIC_SIZE = { width: 320, height: 200 };
const SCALE = BATCH_FIELDS.find(({ name }) => name === "scale");
const FILE_IN_MEMORY = "picture.tga";

const params = new URLSearchParams(location.search);

const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1);

// morvik-render's line as the page says it: the fields by their names, not the options.
function inFieldTerms(line) {
    let text = line.replace(/^morvik-render: /, "");
    for (const { option, label } of FIELDS)
        text = text.replace(new RegExp(`${option}( N)?(?![\\w-])`, "g"), label);
    return capitalised(text);
}

function readScale() {
    const text = params.get(SCALE.name) ?? "1";
    if (/^[0-9]+$/.test(text) && Number(text) >= 1 && Number(text) <= 16) return Number(text);
    errors.textContent += `Bad value '${text}' for ${SCALE.label}: it must be a whole number ` +
        "from 1 to 16; using 1.\n";
    return 1;
}

function renderArguments() {
    const args = [];
    for (const { name, option } of FIELDS)
        if (params.has(name)) args.push(option, params.get(name));
    args.push("-o", FILE_IN_MEMORY);
    return args;
}

// The form shows the settings of the address; an address's map is shown as the palette of the
// same name, which paints the same colours.
function fillForm() {
    for (const { name } of [...FIELDS, SCALE])
        if (params.has(name) && form.elements[name]) form.elements[name].value = params.get(name);
    if (params.has("map") && !params.has("palette")) form.elements.palette.value = params.get("map");
}

// The size asked for, for the picture's place while it is painted; morvik-render judges it.
function requestedSize() {
    const match = /^([0-9]+)x([0-9]+)$/.exec(params.get("size") ?? "");
    return match ? { width: Number(match[1]), height: Number(match[2]) } : CLASSIC_SIZE;
}

// The settings in the file's name; the size and the start only when they are not morvik's.
function downloadBase() {
    const value = (name, fallback) => params.get(name) ?? fallback;
    const colours = value("palette", value("map", "gamma")).replace(/[^A-Za-z0-9]+/g, "_");
    const size = value("size", "320x200");
    const start = value("start", "327680");
    return `morvik-t${value("type", "0")}-x${value("x", "1")}-y${value("y", "1")}-` +
        `${colours}-${value("steps", "0")}` + (size !== "320x200" ? `-${size}` : "") +
        (start !== "327680" ? `-s${start}` : "");
}

// The canvas holds the picture's own pixels; `scale` enlarges it on the page.
function placePicture({ width, height }, scale) {
    picture.width = width;
    picture.height = height;
    picture.style.width = `${width * scale}px`;
    picture.style.height = `${height * scale}px`;
}

// The address of what was painted, every field of the form in it, so that a copied address or a
// reload gives the same page.
function keepFormInAddress() {
    const fields = Object.fromEntries(BATCH_FIELDS.map(({ name }) => [name, form.elements[name].value]));
    history.replaceState(null, "", batchAddress(fields));
}

// The indices, colours and recipe of what was painted, for its PNG: the program tells them just
// before it says that it has painted.
let painting = null;

async function painted(name, steps, elapsedMs, fs) {
    const bytes = fs.readFile(name);
    const image = decodeTarga(bytes);
    placePicture(image, pictureScale);
    picture.getContext("2d").putImageData(image, 0, 0);
    const seconds = elapsedMs / 1000;
    const rate = seconds > 0 ? Math.round(steps / seconds) : 0;
    const count = (value) => value.toLocaleString("en-US");
    status.textContent = `Painted ${count(steps)} steps in ${seconds.toFixed(3)} s ` +
        `(${count(rate)} steps a second).`;
    body.dataset.steps = String(steps);
    body.dataset.elapsedMs = elapsedMs.toFixed(1);
    body.dataset.stepsPerSecond = String(rate);
    keepFormInAddress();
    const digest = await digestOf(painting.indices);
    showDigest(digestLine, digest);
    const base = downloadBase();
    downloads.append(downloadLink(`${base}.tga`, new Blob([bytes])));
    downloads.append(downloadLink(`${base}.png`, await recipePng(painting, digest)));
    downloads.append(copyLinkButton(() => location.href, "the address bar"));
    body.dataset.state = "done";
}

let pictureScale = 1;

function paint() {
    body.dataset.state = "painting";
    status.textContent = "Painting…";
    pictureScale = readScale();
    placePicture(requestedSize(), pictureScale);
    createRender({
        arguments: renderArguments(),
        morvikPage: { painted, pictureDescribed: (picture) => { painting = picture; } },
        print: (line) => console.log(line),
        printErr: (line) => { errors.textContent += inFieldTerms(line) + "\n"; },
        onExit: (exitStatus) => {
            if (exitStatus === 0) return;
            status.textContent = "Nothing painted.";
            body.dataset.state = "failed";
        },
    });
}

fillForm();
if ([...FIELDS, SCALE].some(({ name }) => params.has(name)))
    paint();
else
    status.textContent = "Choose the settings and press Paint.";

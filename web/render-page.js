// The batch page: render.html?type=2&x=7&y=3&palette=fire&size=640x400&start=5&steps=50000&scale=1
// paints exactly that many steps with morvik-render's options and shows the saved TARGA file's
// pixels, at `scale` page pixels a picture pixel, with the TARGA file and the PNG that
// morvik-render writes (its recipe and digest in it) to download, the picture's digest, and a
// button that copies the address, which then carries every field of the form. With
// sheet=CxR&vary=NAME=VALUES it paints the variations instead, as morvik-render --sheet does:
// the program tells the cells (it reads --vary), each cell is painted by a run of its own into a
// grid, and each links to its own address, its picture alone. `map` (gamma or
// linear) is still read, as addresses made before the palettes have it. Without settings in the
// address it only shows its form, which sends them there.
import { cycleButton, readCycleFile } from "./colour-cycle.js";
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
const cycle = document.getElementById("cycle");
let cyclePicture = null;  // the painted picture's indices, palette and entries
cycleButton(cycle, picture, picture, () => cyclePicture);
const digestLine = document.getElementById("digest");
const cellsSection = document.getElementById("cells");

// The form's fields that morvik-render reads, and `map`, which addresses may still hold (before
// the palette, which replaces it); a field left out of the address keeps morvik-render's default.
const FIELDS = BATCH_FIELDS.filter(({ option }) => option !== null);
FIELDS.splice(FIELDS.findIndex(({ name }) => name === "palette"), 0,
    { name: "map", option: "--map", label: "Map" });
const CLASSIC_SIZE = { width: 320, height: 200 };
const SCALE = BATCH_FIELDS.find(({ name }) => name === "scale");
const SHEET = { name: "sheet", option: "--sheet", label: "Variations" };
const VARY = { name: "vary", option: "--vary", label: "Vary" };
const FILE_IN_MEMORY = "picture.tga";

const params = new URLSearchParams(location.search);

const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1);

// morvik-render's line as the page says it: the fields by their names, not the options.
function inFieldTerms(line) {
    let text = line.replace(/^morvik-render: /, "");
    for (const { option, label } of [...FIELDS, SHEET, VARY])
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

function renderArguments(fields = params) {
    const args = [];
    for (const { name, option } of FIELDS)
        if (fields.has(name)) args.push(option, fields.get(name));
    args.push("-o", FILE_IN_MEMORY);
    return args;
}

// A sheet is asked for by a sheet field that is not empty (the form sends an empty one).
const sheetAsked = () => (params.get(SHEET.name) ?? "") !== "";

// The form shows the settings of the address; an address's map is shown as the palette of the
// same name, which paints the same colours.
function fillForm() {
    for (const { name } of [...FIELDS, SCALE, SHEET, VARY])
        if (params.has(name) && form.elements[name]) form.elements[name].value = params.get(name);
    if (params.has("map") && !params.has("palette")) form.elements.palette.value = params.get("map");
}

// The size asked for, for the picture's place while it is painted; morvik-render judges it.
function requestedSize() {
    const match = /^([0-9]+)x([0-9]+)$/.exec(params.get("size") ?? "");
    return match ? { width: Number(match[1]), height: Number(match[2]) } : CLASSIC_SIZE;
}

// The settings in the file's name; the size and the start only when they are not morvik's.
function downloadBase(fields = params) {
    const value = (name, fallback) => fields.get(name) ?? fallback;
    const colours = value("palette", value("map", "gamma")).replace(/[^A-Za-z0-9]+/g, "_");
    const size = value("size", "320x200");
    const generator = value("generator", "classic");
    const ownStart = generator === "long" ? "0" : "327680";
    const start = value("start", ownStart);
    const tone = value("tone", "classic");
    return `morvik-t${value("type", "0")}-x${value("x", "1")}-y${value("y", "1")}-` +
        `${colours}-${value("steps", "0")}` + (size !== "320x200" ? `-${size}` : "") +
        (generator !== "classic" ? `-${generator}` : "") + (start !== ownStart ? `-s${start}` : "") +
        (tone !== "classic" ? `-${tone}` : "");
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
    cyclePicture = readCycleFile(fs.readFile(`${name}.indices`), image.width, image.height);
    cycle.hidden = false;
    body.dataset.state = "done";
}

let pictureScale = 1;

// A run of the program with these arguments, its error lines in the page's words; `failed` is
// called when it ends with a status other than 0.
function runProgram(args, morvikPage, failed) {
    createRender({
        arguments: args,
        morvikPage,
        print: (line) => console.log(line),
        printErr: (line) => { errors.textContent += inFieldTerms(line) + "\n"; },
        onExit: (exitStatus) => { if (exitStatus !== 0) failed(); },
    });
}

function nothingPainted() {
    status.textContent = "Nothing painted.";
    body.dataset.state = "failed";
}

function paint() {
    body.dataset.state = "painting";
    status.textContent = "Painting…";
    pictureScale = readScale();
    placePicture(requestedSize(), pictureScale);
    runProgram(renderArguments(),
        { painted, pictureDescribed: (picture) => { painting = picture; } }, nothingPainted);
}

// ---- variations ---------------------------------------------------------------------------

// A cell's own address: the sheet's fields without the sheet, with the options of its value.
function cellFields(options) {
    const fields = new URLSearchParams(params);
    fields.delete(SHEET.name);
    fields.delete(VARY.name);
    for (let k = 0; k + 1 < options.length; k += 2) {
        const field = FIELDS.find(({ option }) => option === options[k]);
        fields.set(field.name, options[k + 1]);
        // A palette replaces the map of an older address.
        if (field.name === "palette") fields.delete("map");
    }
    return fields;
}

function addCell(label, fields) {
    const figure = document.createElement("figure");
    const link = document.createElement("a");
    link.href = `render.html?${fields}`;
    const canvas = document.createElement("canvas");
    const { width, height } = requestedSize();
    canvas.width = width;
    canvas.height = height;
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-label", `MORVIK picture, ${label}`);
    link.append(canvas);
    const caption = document.createElement("figcaption");
    caption.textContent = label;
    figure.append(link, caption);
    cellsSection.append(figure);
    return canvas;
}

// One cell painted by a run of the program of its own: its fields' picture into its canvas.
function paintCell(canvas, fields) {
    return new Promise((resolve) => {
        const painted = (name, steps, elapsedMs, fs) => {
            canvas.getContext("2d").putImageData(decodeTarga(fs.readFile(name)), 0, 0);
            resolve(elapsedMs);
        };
        // A cell offers no downloads of its own (its address does): what the program tells of
        // the picture for them is not needed.
        runProgram(renderArguments(fields), { painted, pictureDescribed: () => {} },
            () => resolve(null));
    });
}

async function paintCells(cells, columns) {
    cellsSection.style.gridTemplateColumns = `repeat(${columns}, max-content)`;
    cellsSection.hidden = false;
    picture.hidden = true;
    const canvases = cells.map(({ label, fields }) => addCell(label, fields));
    let elapsedMs = 0;
    for (let k = 0; k < cells.length; ++k) {
        status.textContent = `Painting cell ${k + 1} of ${cells.length}…`;
        const cellMs = await paintCell(canvases[k], cells[k].fields);
        if (cellMs === null) {
            status.textContent = `Cell ${k + 1} could not be painted.`;
            body.dataset.state = "failed";
            return;
        }
        elapsedMs += cellMs;
    }
    status.textContent = `Painted ${cells.length} cells in ${(elapsedMs / 1000).toFixed(3)} s; ` +
        "a click on a cell opens its picture alone.";
    body.dataset.cells = String(cells.length);
    body.dataset.state = "done";
}

function paintSheet() {
    body.dataset.state = "painting";
    status.textContent = "Reading the variations…";
    const cells = [];
    const args = [...renderArguments(), SHEET.option, params.get(SHEET.name)];
    if ((params.get(VARY.name) ?? "") !== "") args.push(VARY.option, params.get(VARY.name));
    runProgram(args, {
        cell: (label, options) => cells.push({ label, fields: cellFields(options) }),
        cellsTold: (columns) => paintCells(cells, columns),
    }, nothingPainted);
}

fillForm();
if (sheetAsked())
    paintSheet();
else if ([...FIELDS, SCALE].some(({ name }) => params.has(name)))
    paint();
else
    status.textContent = "Choose the settings and press Paint.";

// What both pages share about the picture painted: its digest (the browser's own SHA-256 of the
// indices row by row from the top, the very bytes of morvik-render's raw file, so the digest is
// the one that morvik-render --stats and --info print), the PNG that morvik-render writes (the
// indices through the picture's palette, with the same text chunks: the program, the recipe and
// the digest, so that morvik-render --from paints it again), and the batch page's address that
// paints the recipe again.

// The batch page's form: each field with its morvik-render option, the name that the page's
// messages give it, and the value it has when a recipe leaves it out (morvik-render's default).
// `scale` is the page's own: page pixels a picture pixel.
export const BATCH_FIELDS = [
    { name: "type", option: "--type", label: "Type", value: "0" },
    { name: "x", option: "--x", label: "X multiplier", value: "1" },
    { name: "y", option: "--y", label: "Y multiplier", value: "1" },
    { name: "palette", option: "--palette", label: "Palette", value: "gamma" },
    { name: "size", option: "--size", label: "Size", value: "320x200" },
    { name: "start", option: "--start", label: "Start", value: "327680" },
    { name: "tone", option: "--tone", label: "Tone", value: "classic" },
    { name: "generator", option: "--generator", label: "Generator", value: "classic" },
    { name: "steps", option: "--steps", label: "Steps", value: "0" },
    { name: "scale", option: null, label: "Scale", value: "1" },
];

// The digest as 64 hexadecimal digits; null on a page that is not a secure one (plain http from
// another machine), where the browser offers no SHA-256.
export async function digestOf(indices) {
    if (!globalThis.crypto?.subtle) return null;
    const hash = new Uint8Array(await crypto.subtle.digest("SHA-256", indices));
    return Array.from(hash, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
}

function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let k = 0; k < 4; ++k) out[4 + k] = type.charCodeAt(k);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
}

// A text chunk's bytes are Latin-1: a character beyond it becomes "?".
function latin1(text) {
    return Uint8Array.from(text, (ch) => (ch.charCodeAt(0) < 256 ? ch.charCodeAt(0) : 63));
}

async function deflated(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The PNG of the picture ({ width, height, indices, colours, recipe, software }): 8-bit indices,
// the 256 colours as its palette, and the text chunks in morvik-render's order.
export async function recipePng(picture, digest) {
    const { width, height, indices, colours } = picture;
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, width);
    view.setUint32(4, height);
    header[8] = 8;  // bits a pixel
    header[9] = 3;  // through a palette
    const rows = new Uint8Array((width + 1) * height);
    for (let y = 0; y < height; ++y)
        rows.set(indices.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
    const texts = [["Software", picture.software], ["morvik-render", picture.recipe]];
    if (digest) texts.push(["morvik-digest", digest]);
    const parts = [
        new Uint8Array([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
        chunk("IHDR", header),
        chunk("PLTE", colours),
        ...texts.map(([keyword, text]) => chunk("tEXt", latin1(`${keyword}\0${text}`))),
        chunk("IDAT", await deflated(rows)),
        chunk("IEND", new Uint8Array(0)),
    ];
    return new Blob(parts, { type: "image/png" });
}

// The options of a recipe as the batch page's fields take them; the recipe's words are the
// plain ones that the pages' recipes hold (no palette file, so no quotes).
export function recipeFields(recipe) {
    const words = recipe.trim().split(/ +/);
    const values = {};
    for (let k = 0; k + 1 < words.length; k += 2) values[words[k]] = words[k + 1];
    // The long generator starts at 0 where its recipe names no start.
    if (values["--generator"] === "long") values["--start"] ??= "0";
    return Object.fromEntries(BATCH_FIELDS.map(({ name, option, value }) =>
        [name, (option && values[option]) ?? value]));
}

// The batch page's address with every field, beside the page at `base`.
export function batchAddress(fields, base = location.href) {
    const url = new URL("render.html", base);
    // The tone and the generator only where they are not the classic ones, so that a classic
    // picture's address is as before they were offered.
    const shown = BATCH_FIELDS.filter(({ name, value }) =>
        !["tone", "generator"].includes(name) || fields[name] !== value);
    url.search = new URLSearchParams(shown.map(({ name }) => [name, fields[name]])).toString();
    return url.href;
}

// A button that copies a link to the clipboard and says so; where the browser refuses, it says
// where the link is instead.
export function copyLinkButton(link, where) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "copy-link";
    button.textContent = "Copy link";
    button.addEventListener("click", async () => {
        try {
            await navigator.clipboard.writeText(link());
            button.textContent = "Link copied";
        } catch {
            button.textContent = `Copy the link from ${where}`;
        }
    });
    return button;
}

// The digest as the pages show it, and in data-digest for a test.
export function showDigest(element, digest) {
    document.body.dataset.digest = digest ?? "";
    element.textContent = digest
        ? `SHA-256 of the indices: ${digest}`
        : "No digest: the browser offers SHA-256 only to a secure page (https or this machine).";
}

// The files a run leaves in its module's in-memory file system, offered as downloads: the TARGA
// file as it was written, and a PNG made from the very same pixels.

// The pixels of an uncompressed 24-bit TARGA file (rows stored bottom first unless the
// descriptor says otherwise), as RGBA image data.
export function decodeTarga(bytes) {
    const idLength = bytes[0];
    const width = bytes[12] | (bytes[13] << 8);
    const height = bytes[14] | (bytes[15] << 8);
    if (bytes[2] !== 2 || bytes[16] !== 24) throw new Error("not an uncompressed 24-bit TARGA file");
    const topFirst = (bytes[17] & 0x20) !== 0;
    const image = new ImageData(width, height);
    let at = 18 + idLength;
    for (let row = 0; row < height; ++row) {
        const y = topFirst ? row : height - 1 - row;
        for (let x = 0; x < width; ++x, at += 3) {
            const out = 4 * (y * width + x);
            image.data[out] = bytes[at + 2];
            image.data[out + 1] = bytes[at + 1];
            image.data[out + 2] = bytes[at];
            image.data[out + 3] = 255;
        }
    }
    return image;
}

export function pngOf(image) {
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    canvas.getContext("2d").putImageData(image, 0, 0);
    return new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
}

export function downloadLink(name, blob) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.textContent = `Download ${name}`;
    return link;
}

// The plain files in the file system's working directory (the run's saves), name and bytes;
// hidden ones (a save's temporary file) are left out.
export function filesLeft(fs) {
    const files = [];
    const directory = fs.cwd();
    for (const name of fs.readdir(directory)) {
        if (name.startsWith(".")) continue;
        const path = `${directory}/${name}`;
        if (!fs.isFile(fs.stat(path).mode)) continue;
        files.push({ name, bytes: fs.readFile(path) });
    }
    return files;
}

// The PNG's name beside a TARGA file's: PIC.TGA gives PIC.PNG, pic.tga gives pic.png.
export function pngNameFor(targaName) {
    const base = targaName.replace(/\.tga$/i, "");
    return base + (/\.TGA$/.test(targaName) ? ".PNG" : ".png");
}

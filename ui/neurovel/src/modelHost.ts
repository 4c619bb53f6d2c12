// The public model host: the memory server's default for its model downloads.
export const publicModelHost = 'https://huggingface.co';

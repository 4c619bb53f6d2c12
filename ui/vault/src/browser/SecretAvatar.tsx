// A secret's round mark: its icon, or else the first character of its name, on its project's
// colour or else its kind's.
import { kindColor } from './colors.ts';
import { firstCharacter } from './listing.ts';

interface SecretAvatarProps {
  name: string;
  kind: string;
  size: number;
  icon: string | null;
  projectColor?: string;
}

export function SecretAvatar({ name, kind, size, icon, projectColor }: SecretAvatarProps) {
  const hasIcon = icon !== null && icon !== '';
  return (
    <span
      className="avatar"
      style={{
        width: size,
        height: size,
        flex: `0 0 ${size}px`,
        borderRadius: '50%',
        background: projectColor ?? kindColor(kind),
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        color: '#fff',
        fontWeight: 600,
        fontSize: size * (hasIcon ? 0.55 : 0.45),
      }}
    >
      {hasIcon ? icon : firstCharacter(name).toUpperCase()}
    </span>
  );
}
